#pragma once
// Runs a script of the program's own in a web page (its own world: the page's scripts, if it may
// run any, never see ours) and gives the value the script ends with. UI thread.

#include "Platform/Task.h"

#include <QPointer>
#include <QString>
#include <QVariant>

class QWebEnginePage;

namespace Lexiwand::Lookups::Rendering {

// An empty value at once without a page; also empty when the page goes away before answering.
Platform::Task<QVariant> RunPageScriptAsync(QPointer<QWebEnginePage> page, QString script);

}  // namespace Lexiwand::Lookups::Rendering
