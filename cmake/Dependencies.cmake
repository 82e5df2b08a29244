# Every third-party library the project uses, found once. scripts/setup installs all of them.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network Concurrent Svg WebEngineWidgets WebChannel Multimedia Test)
find_package(QCoro6 REQUIRED COMPONENTS Core Network)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(Threads REQUIRED)

# ONNX Runtime comes from the machine cache (not packaged in Debian).
set(LEXIWAND_ORT_DIR "${LEXIWAND_CACHE}/deps/onnxruntime-1.29.0" CACHE PATH "ONNX Runtime 1.29 folder")
if(EXISTS ${LEXIWAND_ORT_DIR}/lib/libonnxruntime.so.1)
  add_library(onnxruntime::onnxruntime SHARED IMPORTED GLOBAL)
  set_target_properties(onnxruntime::onnxruntime PROPERTIES
    IMPORTED_LOCATION ${LEXIWAND_ORT_DIR}/lib/libonnxruntime.so.1
    IMPORTED_SONAME libonnxruntime.so.1
    INTERFACE_INCLUDE_DIRECTORIES ${LEXIWAND_ORT_DIR}/include)
else()
  message(FATAL_ERROR "ONNX Runtime not found in ${LEXIWAND_ORT_DIR}: run scripts/setup")
endif()
set(CMAKE_BUILD_RPATH ${LEXIWAND_ORT_DIR}/lib)

find_package(SQLite3 REQUIRED)
find_package(OpenCV REQUIRED COMPONENTS core imgproc imgcodecs)
find_package(LibArchive REQUIRED)
find_package(ZLIB REQUIRED)
find_package(BZip2 REQUIRED)
find_package(LibLZMA REQUIRED)
find_package(simdjson REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(SDL2 REQUIRED)
find_package(Qt6Keychain REQUIRED)
find_package(X11 REQUIRED COMPONENTS Xi Xtst Xext Xrandr XRes Xfixes)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(PkgConfig REQUIRED)
pkg_check_modules(brotlidec REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(libdeflate REQUIRED IMPORTED_TARGET libdeflate)
pkg_check_modules(hunspell REQUIRED IMPORTED_TARGET hunspell)
pkg_check_modules(polyclipping REQUIRED IMPORTED_TARGET polyclipping)
pkg_check_modules(turbojpeg REQUIRED IMPORTED_TARGET libturbojpeg)
pkg_check_modules(minizip REQUIRED IMPORTED_TARGET minizip)
