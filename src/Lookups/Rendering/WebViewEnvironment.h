#pragma once
// The one browser environment of the article pages: an off-the-record Qt WebEngine profile that
// serves the lexiwand scheme from the program (ArticleSchemeHandler), refuses every other scheme
// but data:, runs no page script of its own and carries the program's page scripts in an
// isolated world (article.js, Dark Reader, the web channel).
//
// Qt aborts the whole process when its QtWebEngineProcess helper is missing, so the helper is
// looked for before anything of Qt WebEngine is touched. UI thread only.

#include <QList>
#include <QObject>
#include <QWebEngineScript>
#include <QString>

class QWebEngineProfile;

namespace Lexiwand::Lookups::Rendering {

class ArticleSchemeHandler;

class WebViewEnvironment : public QObject {
    Q_OBJECT
public:
    // The Debian package that holds QtWebEngineProcess.
    static constexpr const char* kRuntimePackage = "libqt6webenginecore6-bin";

    // Before the QApplication is made: registers the lexiwand scheme, shares OpenGL contexts and
    // turns the browser's background networking off.
    static void PrepareApplication();
    // Where Qt looks for QtWebEngineProcess: QTWEBENGINEPROCESS_PATH, else Qt's helper folder.
    static QString ProcessPath();
    static bool IsRuntimeAvailable();
    // The shared environment, made on first use; null when the runtime is missing (the next call
    // looks again).
    static WebViewEnvironment* Get();

    QWebEngineProfile* Profile() const { return m_profile; }
    ArticleSchemeHandler& SchemeHandler() const { return *m_handler; }
    // What a page of a dark view carries besides the profile's scripts (empty without Dark Reader).
    const QList<QWebEngineScript>& DarkThemeScripts() const { return m_darkThemeScripts; }
    // Where the asset host serves from: the installed "Assets" folder.
    static QString AssetsFolder();

private:
    WebViewEnvironment();
    void AddScripts();

    QWebEngineProfile* m_profile;
    ArticleSchemeHandler* m_handler;
    QList<QWebEngineScript> m_darkThemeScripts;
};

}  // namespace Lexiwand::Lookups::Rendering
