# `cmake --install build --prefix P` lays the program out as the build tree's share/lexiwand does:
#   P/bin/lexiwand                                the program (finds P/share/lexiwand beside it)
#   P/lib/lexiwand/libonnxruntime.so.1            ONNX Runtime, found through the program's RUNPATH
#   P/share/lexiwand/Assets, .../Database/Migrations
#   P/share/applications/lexiwand.desktop, P/share/icons/hicolor/scalable/apps/lexiwand.svg
# Data that setup links into Assets (OCR models, dictionaries) is copied, so the installed tree does
# not depend on the machine cache. Paths are resolved at install time, so --prefix is honoured.
include(GNUInstallDirs)

set_target_properties(lexiwand PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}/lexiwand")
install(TARGETS lexiwand RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET onnxruntime::onnxruntime)
  install(FILES ${LEXIWAND_ORT_DIR}/lib/libonnxruntime.so.1 DESTINATION ${CMAKE_INSTALL_LIBDIR}/lexiwand)
endif()

install(CODE "
  function(lexiwand_install_tree from to)
    file(GLOB_RECURSE entries RELATIVE \"\${from}\" \"\${from}/*\")
    foreach(entry IN LISTS entries)
      get_filename_component(real \"\${from}/\${entry}\" REALPATH)
      if(NOT EXISTS \"\${real}\" OR IS_DIRECTORY \"\${real}\")
        continue()
      endif()
      get_filename_component(folder \"\${to}/\${entry}\" DIRECTORY)
      get_filename_component(name \"\${entry}\" NAME)
      file(MAKE_DIRECTORY \"\${folder}\")
      configure_file(\"\${real}\" \"\${folder}/\${name}\" COPYONLY)
    endforeach()
    message(STATUS \"Installing: \${to}\")
  endfunction()
  set(share \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}\")
  lexiwand_install_tree(\"${PROJECT_SOURCE_DIR}/Assets\" \"\${share}/lexiwand/Assets\")
  lexiwand_install_tree(\"${PROJECT_SOURCE_DIR}/src/Database/Migrations\" \"\${share}/lexiwand/Database/Migrations\")
  file(MAKE_DIRECTORY \"\${share}/applications\" \"\${share}/icons/hicolor/scalable/apps\")
  configure_file(\"${PROJECT_SOURCE_DIR}/Assets/icon.svg\" \"\${share}/icons/hicolor/scalable/apps/lexiwand.svg\" COPYONLY)
  file(WRITE \"\${share}/applications/lexiwand.desktop\" \"[Desktop Entry]
Type=Application
Name=Lexiwand
GenericName=Pop-up dictionary
Comment=Look up words on the screen with a hotkey
Exec=\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/lexiwand
Icon=lexiwand
Terminal=false
Categories=Education;Languages;Dictionary;
StartupNotify=false
\")
  message(STATUS \"Installing: \${share}/applications/lexiwand.desktop\")
")
