/*
 * Sets up the single browser profile that article pages share and confines it to the program's own
 * content. PrepareApplication runs first, before the application object exists, because scheme
 * registration and the Chromium environment variables are read when the engine starts. Get then
 * builds the environment on demand, provided the helper process is found. The constructor connects
 * the scheme handler and the request filter to the profile, turns browser features off and injects
 * the program's scripts. Dark theme scripts are kept apart for pages that ask for them.
 */
#include "Lookups/Rendering/WebViewEnvironment.h"

#include "Core/Dictionaries/Engine/ArticleHosts.h"
#include "Helpers/PackageHelper.h"
#include "Lookups/Rendering/ArticleSchemeHandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlScheme>

#include <unistd.h>

namespace Lexiwand::Lookups::Rendering {

namespace Hosts = Core::Dictionaries::Engine::ArticleHosts;

namespace {
// Article pages reach nothing but the program: every scheme except lexiwand and inline data is
// refused, whoever asks (page, stylesheet, the program's own scripts).
class LocalOnlyInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    // Sees the requests of the profile it is installed on. An https image in an article is
    // blocked, while a lexiwand or data request passes through unchanged.
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QString scheme = info.requestUrl().scheme();
        if (scheme != Hosts::kScheme && scheme != u"data") info.block(true);
    }
};

// Adds to the variable instead of replacing it, so flags set by the user survive: "--a" becomes
// "--a --disable-background-networking". The contains test keeps a second call from adding the
// same text again.
void AppendChromiumFlags(const QByteArray& flags) {
    QByteArray current = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (current.contains(flags)) return;
    if (!current.isEmpty()) current += ' ';
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", current + flags);
}

// An unreadable file gives an empty string instead of an error; AddScripts relies on this to
// detect that Dark Reader is absent.
QString ReadText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// The shared world matters: scripts built here see each other's globals, and RunPageScriptAsync
// runs in the same world. ApplicationWorld also keeps them running while JavascriptEnabled is off,
// since that setting governs the page's main world. Frames inside an article get none of them.
QWebEngineScript Script(const QString& name, const QString& source, QWebEngineScript::InjectionPoint point) {
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(point);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

// Turns Dark Reader on when the page says it is dark. Dark Reader fetches cross-origin
// stylesheets; fetch() cannot reach the lexiwand scheme here, XMLHttpRequest can.
const char* const kDarkReaderStart = R"JS(
(function () {
  var theme = document.querySelector('meta[name="lexiwand-theme"]');
  if (!theme || theme.content !== 'dark' || typeof DarkReader === 'undefined') return;
  function fetchShim(url) {
    return new Promise(function (resolve, reject) {
      var request = new XMLHttpRequest();
      request.open('GET', url);
      request.responseType = 'blob';
      request.onload = function () {
        var blob = request.response;
        resolve({ ok: true, status: 200, headers: { get: function () { return blob.type; } },
                  text: function () { return blob.text(); }, blob: function () { return Promise.resolve(blob); } });
      };
      request.onerror = function () { reject(new Error('cannot load ' + url)); };
      request.send();
    });
  }
  DarkReader.setFetchMethod(fetchShim);
  DarkReader.enable({ brightness: 100, contrast: 95, sepia: 0, darkSchemeBackgroundColor: '#2D3033',
                      darkSchemeTextColor: '#F5F5F5' });
})();
)JS";

// The QPointer becomes null by itself when the environment is destroyed together with the
// application, so Get never returns a dangling pointer.
QPointer<WebViewEnvironment>& Instance() {
    static QPointer<WebViewEnvironment> instance;
    return instance;
}
}  // namespace

void WebViewEnvironment::PrepareApplication() {
    // Built from data and size, so kScheme needs no terminating zero.
    QWebEngineUrlScheme scheme(QByteArray(Hosts::kScheme.data(), Hosts::kScheme.size()));
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                    QWebEngineUrlScheme::LocalAccessAllowed);
    // Syntax and flags must be complete by now; changes made to the object after registration have
    // no effect.
    QWebEngineUrlScheme::registerScheme(scheme);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    AppendChromiumFlags(QByteArrayLiteral("--disable-background-networking"));
    // Chromium refuses to start its sandbox as root (elevated runs, containers); the pages run no
    // script of their own and reach no network.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

// A configured path is returned unchecked and wins even if nothing is there, in which case
// IsRuntimeAvailable reports false without trying Qt's own folder.
QString WebViewEnvironment::ProcessPath() {
    const QString configured = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (!configured.isEmpty()) return configured;
    return QDir(QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath)).filePath(QStringLiteral("QtWebEngineProcess"));
}

bool WebViewEnvironment::IsRuntimeAvailable() {
    const QFileInfo process(ProcessPath());
    return process.isFile() && process.isExecutable();
}

QString WebViewEnvironment::AssetsFolder() {
    return QDir(Helpers::PackageHelper::InstalledPath()).filePath(QStringLiteral("Assets"));
}

// An existing environment is returned without looking for the helper again. The check must stay
// ahead of the constructor, because creating the profile is what touches Qt WebEngine.
WebViewEnvironment* WebViewEnvironment::Get() {
    QPointer<WebViewEnvironment>& instance = Instance();
    if (instance) return instance;
    if (!IsRuntimeAvailable()) return nullptr;
    instance = new WebViewEnvironment();
    return instance;
}

// The application object is the parent, so it must exist before the first Get and it deletes the
// environment. Profile and handler are children of the environment in turn.
WebViewEnvironment::WebViewEnvironment()
    : QObject(QCoreApplication::instance()),
      m_profile(new QWebEngineProfile(this)),  // no storage name: off the record
      m_handler(new ArticleSchemeHandler(AssetsFolder(), this)) {
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_profile->setSpellCheckEnabled(false);
    // The profile does not take ownership of an interceptor; making the profile its parent ties
    // the two lifetimes together.
    m_profile->setUrlRequestInterceptor(new LocalOnlyInterceptor(m_profile));
    m_profile->installUrlSchemeHandler(QByteArray(Hosts::kScheme.data(), Hosts::kScheme.size()), m_handler);

    // These are defaults for pages created on this profile; a page's own settings can still
    // override them.
    QWebEngineSettings* settings = m_profile->settings();
    // Dictionary markup is shown, never run: the program's scripts live in their own world.
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    AddScripts();
}

// Scripts inserted into the profile's collection reach its pages without further work. The web
// channel library goes in at document creation, so its globals exist when article.js runs at
// document ready.
void WebViewEnvironment::AddScripts() {
    QWebEngineScriptCollection* scripts = m_profile->scripts();
    const QString channel = ReadText(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    scripts->insert(Script(QStringLiteral("qwebchannel"), channel, QWebEngineScript::DocumentCreation));
    const QDir assets(AssetsFolder());
    // Dark Reader is placed by scripts/setup; without it the dark theme keeps the page's colours.
    // It is large, so only pages of dark views carry it.
    const QString darkReader = ReadText(assets.filePath(QStringLiteral("Scripts/darkreader.js")));
    // The library and its starter are added as a pair: the first defines DarkReader at document
    // creation, the second uses it once the document is ready and does nothing if it is undefined.
    if (!darkReader.isEmpty()) {
        m_darkThemeScripts << Script(QStringLiteral("darkreader"), darkReader, QWebEngineScript::DocumentCreation)
                           << Script(QStringLiteral("darkreader-start"), QString::fromLatin1(kDarkReaderStart),
                                     QWebEngineScript::DocumentReady);
    }
    scripts->insert(Script(QStringLiteral("article"), ReadText(assets.filePath(QStringLiteral("Scripts/article.js"))),
                           QWebEngineScript::DocumentReady));
}

}  // namespace Lexiwand::Lookups::Rendering
