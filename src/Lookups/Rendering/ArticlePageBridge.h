#pragma once
// The one object an article page's script can reach over the web channel: it carries text
// messages from the page to its view and nothing else. UI thread only.

#include <QObject>
#include <QString>

namespace Lexiwand::Lookups::Rendering {

class ArticlePageBridge : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE void post(const QString& message) { emit Posted(message); }

signals:
    void Posted(const QString& message);
};

}  // namespace Lexiwand::Lookups::Rendering
