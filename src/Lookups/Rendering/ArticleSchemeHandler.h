#pragma once
// Serves lexiwand:// to article pages, by host:
//   page    the pages the article views registered (AddPage), nothing else
//   file, audio, video   a dictionary's files, only of dictionaries an open view registered; each
//                        view's page asks only for its own dictionary's (ArticleWebView)
//   asset   the program's assets, from inside the assets folder only
// Cross-references (the lookup host) are followed by the view as navigations and are never
// served here. Whatever is not answered fails as "not found"; an answer that arrives after the
// page gave up its request is dropped. UI thread only.

#include "Lookups/Rendering/ArticleResources.h"
#include "Platform/Tasks.h"

#include <QByteArray>
#include <QPointer>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include <map>
#include <memory>
#include <vector>

class QWebEngineUrlRequestJob;

namespace Lexiwand::Lookups::Rendering {

class ArticleSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    explicit ArticleSchemeHandler(QString assetsFolder, QObject* parent = nullptr);

    // Keeps a page's bytes under a new lexiwand://page/N address until RemovePage.
    QUrl AddPage(QByteArray html);
    void RemovePage(const QUrl& url);
    // Serves the files of `resources`' dictionary while the object lives.
    void AddDictionary(const std::shared_ptr<ArticleResources>& resources);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    void AnswerPage(QWebEngineUrlRequestJob* job);
    void AnswerAsset(QWebEngineUrlRequestJob* job);
    void AnswerDictionaryFile(QWebEngineUrlRequestJob* job);
    std::shared_ptr<ArticleResources> Dictionary(const QString& identifier);
    static Platform::Task<void> AnswerResourceAsync(QPointer<QWebEngineUrlRequestJob> job,
                                                    std::shared_ptr<ArticleResources> resources, QString url);

    QString m_assetsFolder;
    quint64 m_nextPage = 1;
    std::map<quint64, QByteArray> m_pages;
    std::multimap<QString, std::weak_ptr<ArticleResources>> m_dictionaries;
};

}  // namespace Lexiwand::Lookups::Rendering
