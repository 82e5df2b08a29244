/*
 * Builds the title and message of the error dialogs from texts compiled into the program, so the
 * wording itself needs no resource lookup. LanguageFor reduces a language tag to one of three
 * languages, CurrentLanguage applies it to the tag the resource loader reports, and the other
 * functions take the resulting value and choose their fragments through Pick. Nothing here keeps
 * state or opens a window; the caller displays the returned DialogText. A further language needs a
 * case in Pick, a code in LanguageFor and one more text in each Pick call.
 */
#include "Utils/ErrorReporting/ErrorTexts.h"

#include "Platform/AppHandles.h"

#include <QRegularExpression>

namespace Lexiwand::Utils::ErrorReporting {

namespace {
// Picks the text of `language` from the three.
QString Pick(TextLanguage language, const char* english, const char* russian, const char* chinese) {
    // English is returned after the switch, so a value outside the three cases also yields a
    // readable text instead of running off the end of the function.
    switch (language) {
    case TextLanguage::Russian: return QString::fromUtf8(russian);
    case TextLanguage::Chinese: return QString::fromUtf8(chinese);
    case TextLanguage::English: break;
    }
    return QString::fromUtf8(english);
}
}  // namespace

TextLanguage ErrorTexts::LanguageFor(const QString& uiLanguage) {
    QString code = uiLanguage.trimmed();
    // Keeps what stands before the first separator: "ru_RU.UTF-8" gives "ru" and "zh-Hant-TW"
    // gives "zh". Without a separator indexOf returns -1 and left(-1) returns the whole string, so
    // a bare "RU" still reaches the comparisons, as "ru".
    code = code.left(code.indexOf(QRegularExpression(QStringLiteral("[-_.@]")))).toLower();
    if (code == QLatin1String("ru")) return TextLanguage::Russian;
    if (code == QLatin1String("zh")) return TextLanguage::Chinese;
    return TextLanguage::English;
}

// Asks the resource loader on each call and caches nothing, so the result follows whatever
// language the loader reports at that moment.
TextLanguage ErrorTexts::CurrentLanguage() {
    return LanguageFor(Platform::AppHandles::ResourceLoader().UiLanguage());
}

DialogText ErrorTexts::Fatal(TextLanguage language, const QString& typeName, const QString& message,
                             const QString& source) {
    const QString prefix = Pick(language, "Lexiwand has encountered a fatal error and must close.\n\n",
                                "Lexiwand столкнулся с критической ошибкой.\n\n",
                                "Lexiwand 遇到致命错误，必须关闭。\n\n");
    const QString sourcePrefix = Pick(language, "\nSource: ", "\nИсточник: ", "\n来源：");
    // The source label is added even when the source is empty. With type "E", message "m" and
    // source "s" the English body ends in "E: m", a line break and "Source: s".
    return {Pick(language, "Lexiwand - Fatal Error", "Lexiwand — критическая ошибка", "Lexiwand — 致命错误"),
            prefix + typeName + QStringLiteral(": ") + message + sourcePrefix + source};
}

DialogText ErrorTexts::StartupFailure(TextLanguage language, const QString& detail, const QString& supportAddress) {
    QString message = Pick(language, "The app quit before it could open a window.\n\n",
                           "Приложение завершилось до того, как успело открыть окно.\n\n",
                           "应用程序在窗口打开之前就已退出。\n\n");
    // The detail is inserted as given and is not translated, so it may be in another language than
    // the sentences around it.
    message += !detail.isEmpty()
                   ? detail
                   : Pick(language, "Startup ended before it finished, and the cause could not be determined.",
                          "Запуск оборвался, не дойдя до конца, и причина не определена.",
                          "启动过程未能完成，原因不明。");
    // Without a configured address the sentence would ask the user to write to nobody.
    if (!supportAddress.isEmpty())
        message += Pick(language, "\n\nIf this keeps happening, contact ", "\n\nЕсли это повторяется, напишите на ",
                        "\n\n如果反复出现，请联系 ") +
                   supportAddress +
                   Pick(language, " and include this text.", " и приложите этот текст.", " 并附上此信息。");
    return {Pick(language, "Lexiwand failed to start", "Не удалось запустить Lexiwand", "Lexiwand 无法启动"), message};
}

DialogText ErrorTexts::AlreadyRunning(TextLanguage language) {
    return {Pick(language, "Another version is running", "Обнаружена другая версия", "另一个版本正在运行"),
            Pick(language, "Another instance of Lexiwand is already active. Please close it and try again.",
                 "Lexiwand уже запущен. Пожалуйста, закройте текущую версию перед запуском новой.",
                 "Lexiwand 的另一个版本已在运行。请将其关闭后重试。")};
}

DialogText ErrorTexts::CloseBeforeElevating(TextLanguage language) {
    return {Pick(language, "Lexiwand is already running", "Lexiwand уже запущен", "Lexiwand 已在运行"),
            Pick(language,
                 "Lexiwand is already running without administrator rights, and that instance stays in charge.\n\n"
                 "Close the running Lexiwand from its tray icon, then start it as administrator again.",
                 "Lexiwand уже работает без прав администратора, и управление остаётся у него.\n\n"
                 "Закройте запущенный Lexiwand через значок в трее, а потом запустите его от имени администратора "
                 "заново.",
                 "Lexiwand 已经在没有管理员权限的情况下运行，并且仍由该实例接管。\n\n"
                 "请通过托盘图标关闭正在运行的 Lexiwand，然后再以管理员身份重新启动。")};
}

DialogText ErrorTexts::NotInstalled(TextLanguage language) {
    return {Pick(language, "Lexiwand is not installed", "Lexiwand не установлен", "Lexiwand 未安装"),
            Pick(language,
                 "Lexiwand cannot find its installed files (the folder Assets/Strings). Install it from its "
                 "package, or point LEXIWAND_INSTALLED_PATH at the folder that holds Assets.",
                 "Lexiwand не находит свои установленные файлы (папку Assets/Strings). Установите его из "
                 "пакета или укажите в LEXIWAND_INSTALLED_PATH папку, в которой лежит Assets.",
                 "Lexiwand 找不到其安装文件（Assets/Strings 文件夹）。请从安装包安装，或将 "
                 "LEXIWAND_INSTALLED_PATH 指向包含 Assets 的文件夹。")};
}

}  // namespace Lexiwand::Utils::ErrorReporting
