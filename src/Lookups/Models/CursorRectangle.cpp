/*
 * Keeps the state flags of one outline and announces their changes. Each SetIs method ignores an
 * unchanged value, otherwise stores it and then notifies, so listeners read the new state.
 * SetHovering and SetSelected pass the state on to linked pieces, while Activate and Deactivate
 * touch this rectangle alone.
 */
#include "Lookups/Models/CursorRectangle.h"

namespace Lexiwand::Lookups::Models {

CursorRectangle::CursorRectangle(OCR::Models::OcrResult result, OCR::Models::OcrWord word, double x, double y,
                                 double width, double height, double angle)
    : m_result(std::move(result)), m_word(std::move(word)), m_x(x), m_y(y), m_width(width), m_height(height),
      m_angle(angle) {}

// Links are weak because pieces list each other, and strong pointers would form a cycle that is
// never freed. Pieces already gone are left out.
std::vector<CursorRectangle::Ptr> CursorRectangle::LinkedRectangles() const {
    std::vector<Ptr> out;
    for (const auto& weak : m_linked)
        if (auto piece = weak.lock()) out.push_back(std::move(piece));
    return out;
}

void CursorRectangle::SetLinkedRectangles(const std::vector<Ptr>& others) {
    m_linked.assign(others.begin(), others.end());
}

void CursorRectangle::Notify(std::initializer_list<const char*> names) {
    for (const char* name : names) OnPropertyChanged(QString::fromLatin1(name));
}

// The names must cover each Show member that reads the flag; ShowSelected depends on selection
// alone and is absent here.
void CursorRectangle::SetIsActive(bool value) {
    if (m_isActive == value) return;
    m_isActive = value;
    Notify({"IsActive", "ShowActive", "ShowVisited", "ShowHovered"});
}

void CursorRectangle::SetIsSelected(bool value) {
    if (m_isSelected == value) return;
    m_isSelected = value;
    Notify({"IsSelected", "ShowSelected", "ShowActive", "ShowVisited", "ShowHovered"});
}

void CursorRectangle::SetIsVisited(bool value) {
    if (m_isVisited == value) return;
    m_isVisited = value;
    Notify({"IsVisited", "ShowActive", "ShowVisited", "ShowHovered"});
}

void CursorRectangle::SetIsHovering(bool value) {
    if (m_isHovering == value) return;
    m_isHovering = value;
    Notify({"IsHovering", "ShowActive", "ShowVisited", "ShowHovered"});
}

// Calls SetIsHovering on the pieces, not SetHovering: each piece links back to this one, so the
// latter would recurse without end.
void CursorRectangle::SetHovering(bool value) {
    SetIsHovering(value);
    for (const Ptr& piece : LinkedRectangles()) piece->SetIsHovering(value);
}

void CursorRectangle::SetSelected(bool value) {
    SetIsSelected(value);
    for (const Ptr& piece : LinkedRectangles()) piece->SetIsSelected(value);
}

void CursorRectangle::Deactivate() {
    if (!m_isActive) return;
    SetIsActive(false);
    SetIsVisited(true);
}

// The first call on a fresh rectangle sets only active; a second adds visited, which shows once
// the rectangle is no longer active.
void CursorRectangle::Activate() {
    if (m_isActive) SetIsVisited(true);
    SetIsActive(true);
}

}  // namespace Lexiwand::Lookups::Models
