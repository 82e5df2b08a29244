/*
 * Keeps a failure's text as both QString and UTF-8, and reads text back from the program's own and
 * foreign exceptions.
 */
#include "Platform/Exceptions.h"

namespace Lexiwand::Platform {

// m_what reads the member m_message, so m_message must stay declared before it.
Exception::Exception(QString message, std::exception_ptr inner)
    : m_message(std::move(message)), m_what(m_message.toUtf8()), m_inner(std::move(inner)) {}

QString MessageOf(const std::exception& e) {
    if (auto* ours = dynamic_cast<const Exception*>(&e)) return ours->Message();
    return QString::fromUtf8(e.what());
}

QString MessageOf(const std::exception_ptr& e) {
    QString text;
    VisitException(e, [&](const std::exception& ex) { text = MessageOf(ex); });
    return text;
}

}  // namespace Lexiwand::Platform
