#pragma once
// The observable state of one word (or character) outline on the overlay: where it lies in view
// units, and whether it is active (its card is open), visited, hovered or selected. The Show…
// members say which visual is on; every state change notifies the Show… members it affects.
// UI thread only.

#include "OCR/Models/OcrResult.h"
#include "Platform/ObservableObject.h"

#include <memory>
#include <vector>

namespace Lexiwand::Lookups::Models {

class CursorRectangle : public Platform::ObservableObject {
    Q_OBJECT
public:
    using Ptr = std::shared_ptr<CursorRectangle>;

    CursorRectangle(OCR::Models::OcrResult result, OCR::Models::OcrWord word, double x, double y, double width,
                    double height, double angle);

    // The other pieces of a word wrapped across lines.
    std::vector<Ptr> LinkedRectangles() const;
    void SetLinkedRectangles(const std::vector<Ptr>& others);

    const OCR::Models::OcrResult& OcrResult() const { return m_result; }
    const OCR::Models::OcrWord& OcrWord() const { return m_word; }
    double X() const { return m_x; }
    double Y() const { return m_y; }
    // The long side.
    double Width() const { return m_width; }
    // The short side.
    double Height() const { return m_height; }
    // Degrees about the centre.
    double Angle() const { return m_angle; }
    double CenterX() const { return m_width * 0.5; }
    double CenterY() const { return m_height * 0.5; }

    bool IsActive() const { return m_isActive; }
    bool IsSelected() const { return m_isSelected; }
    bool IsVisited() const { return m_isVisited; }
    bool IsHovering() const { return m_isHovering; }
    void SetIsActive(bool value);
    void SetIsSelected(bool value);
    void SetIsVisited(bool value);
    void SetIsHovering(bool value);

    bool ShowActive() const { return m_isActive && !m_isSelected; }
    bool ShowHovered() const { return m_isHovering && !m_isSelected && !m_isActive; }
    bool ShowVisited() const { return m_isVisited && !m_isActive && !m_isHovering && !m_isSelected; }
    bool ShowSelected() const { return m_isSelected; }

    // Sets the state on this rectangle and every linked piece.
    void SetHovering(bool value);
    void SetSelected(bool value);
    // An active rectangle becomes inactive and visited; an inactive one stays as it is.
    void Deactivate();
    // Sets IsActive; one that was active already is also marked visited.
    void Activate();

private:
    void Notify(std::initializer_list<const char*> names);

    OCR::Models::OcrResult m_result;
    OCR::Models::OcrWord m_word;
    double m_x, m_y, m_width, m_height, m_angle;
    std::vector<std::weak_ptr<CursorRectangle>> m_linked;
    bool m_isActive = false;
    bool m_isSelected = false;
    bool m_isVisited = false;
    bool m_isHovering = false;
};

}  // namespace Lexiwand::Lookups::Models
