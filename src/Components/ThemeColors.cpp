/*
 * Computes theme colours and keeps info bars readable when the desktop palette changes.
 * StyleInfoBar writes a style sheet from the darkness of the bar's surroundings, then leaves a
 * follower object on the bar that listens for palette and parent changes. The darkness last
 * applied is kept as a property on the bar, and the follower restyles only when it differs from
 * the current one. Text colours are picked by contrast ratio from relative luminance.
 */
#include "Components/ThemeColors.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>

namespace Lexiwand::Components {

namespace {

// Undoes the sRGB transfer curve for one channel of 0 to 255, giving 0 to 1. Channels up to 10 (10
// / 255 = 0.039) take the straight part, 11 and above the power part.
double Linear(int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double RelativeLuminance(const QColor& colour) {
    // Converted first, as the colour may be held in another model such as HSV. Alpha plays no part
    // in the result.
    const QColor rgb = colour.toRgb();
    return 0.2126 * Linear(rgb.red()) + 0.7152 * Linear(rgb.green()) + 0.0722 * Linear(rgb.blue());
}

const char* const kDarkProperty = "lexiwandInfoBarDark";

// The palette a bar sits on: its parent's, or the application's while it has none.
bool HostIsDark(const QWidget* bar) {
    const QWidget* parent = bar->parentWidget();
    return ThemeColors::IsDark(parent ? parent->palette() : QApplication::palette());
}

void ApplyInfoBarStyle(QWidget* bar, InfoBarSeverity severity, const QString& extraRules, bool dark) {
    // Must be set before the style sheet: applying one can change the bar's palette and bring the
    // follower into Refresh, which stops there because the stored value already matches.
    bar->setProperty(kDarkProperty, dark);
    const QColor background = ThemeColors::InfoBarBackground(severity, dark);
    const QPalette host = bar->parentWidget() ? bar->parentWidget()->palette() : QApplication::palette();
    const QColor text = ThemeColors::ReadableText(background, host.color(QPalette::WindowText));
    const QString name = bar->objectName();
    // The extra rules come last inside the bar's own block, so they can override the radius or
    // colours set before them. They do not reach the labels' block.
    bar->setStyleSheet(QStringLiteral("#%1 { background: %2; color: %3; border-radius: 4px; %4 } #%1 QLabel { color: %3; }")
                           .arg(name, background.name(), text.name(), extraRules));
}

// The bar's own palette is fixed by its style sheet, so palette changes are watched on its parent
// (which sees its own and its ancestors' changes); the bar itself is watched for a new parent.
class InfoBarThemeFollower : public QObject {
public:
    static constexpr const char* kName = "lexiwandInfoBarFollower";

    // Being a child of the bar, the follower dies with it, so the plain m_bar pointer stays valid
    // for its whole life.
    InfoBarThemeFollower(QWidget* bar, InfoBarSeverity severity, QString extraRules)
        : QObject(bar), m_bar(bar), m_severity(severity), m_extraRules(std::move(extraRules)) {
        setObjectName(QLatin1String(kName));
        bar->installEventFilter(this);
        WatchParent();
    }

    // The one follower of `bar`, or null before the bar was first styled.
    static InfoBarThemeFollower* Of(QWidget* bar) {
        // No meta-object of its own: found by name among the bar's direct children.
        return static_cast<InfoBarThemeFollower*>(bar->findChild<QObject*>(QLatin1String(kName), Qt::FindDirectChildrenOnly));
    }

    // Only stores the values for the next restyle; StyleInfoBar has already applied them by then.
    void SetStyle(InfoBarSeverity severity, QString extraRules) {
        m_severity = severity;
        m_extraRules = std::move(extraRules);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (watched == m_bar && type == QEvent::ParentChange) {
            // The filter has to move to the new parent before the refresh, or later palette
            // changes there would go unseen.
            WatchParent();
            Refresh();
        } else if (type == QEvent::PaletteChange || type == QEvent::ApplicationPaletteChange) {
            Refresh();
        }
        // The follower only observes, so events go on to their widgets.
        return false;
    }

private:
    void WatchParent() {
        if (m_parent) m_parent->removeEventFilter(this);
        m_parent = m_bar->parentWidget();
        if (m_parent) m_parent->installEventFilter(this);
    }
    void Refresh() {
        const bool dark = HostIsDark(m_bar);
        // A palette change that keeps the same darkness leaves the style sheet as it is.
        if (m_bar->property(kDarkProperty).toBool() != dark) ApplyInfoBarStyle(m_bar, m_severity, m_extraRules, dark);
    }

    QWidget* m_bar;
    QPointer<QWidget> m_parent;
    InfoBarSeverity m_severity;
    QString m_extraRules;
};

}  // namespace

double ThemeColors::ContrastRatio(const QColor& a, const QColor& b) {
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    // The order of the arguments does not matter. The 0.05 also keeps the divisor above zero for
    // black: white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Lightness is the HSL one, 0 to 255. The card palettes fall on their own sides: window 0x2c2c2c
// gives 44, dark, and 0xf9f9f9 gives 249, light.
bool ThemeColors::IsDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

QPalette ThemeColors::CardPalette(bool dark) {
    struct Roles {
        QColor window, text, base, alternate, button, placeholder, link, mid, disabledText;
    };
    const Roles r = dark ? Roles{QColor(0x2c, 0x2c, 0x2c), QColor(0xff, 0xff, 0xff), QColor(0x1f, 0x1f, 0x1f),
                                 QColor(0x33, 0x33, 0x33), QColor(0x3a, 0x3a, 0x3a), QColor(0xb0, 0xb0, 0xb0),
                                 QColor(0x99, 0xeb, 0xff), QColor(0x60, 0x60, 0x60), QColor(0x80, 0x80, 0x80)}
                         : Roles{QColor(0xf9, 0xf9, 0xf9), QColor(0x1a, 0x1a, 0x1a), QColor(0xff, 0xff, 0xff),
                                 QColor(0xf3, 0xf3, 0xf3), QColor(0xfb, 0xfb, 0xfb), QColor(0x5f, 0x5f, 0x5f),
                                 QColor(0x00, 0x5f, 0xb8), QColor(0xc0, 0xc0, 0xc0), QColor(0xa0, 0xa0, 0xa0)};
    // This constructor derives a full palette from the two colours, which covers the roles not set
    // below.
    QPalette palette(r.button, r.window);
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // The disabled group differs from the others only in this text colour; tooltips keep the
        // normal one.
        const QColor& text = group == QPalette::Disabled ? r.disabledText : r.text;
        palette.setColor(group, QPalette::Window, r.window);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, r.base);
        palette.setColor(group, QPalette::AlternateBase, r.alternate);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Button, r.button);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::ToolTipBase, r.window);
        palette.setColor(group, QPalette::ToolTipText, r.text);
        palette.setColor(group, QPalette::PlaceholderText, r.placeholder);
        palette.setColor(group, QPalette::Link, r.link);
        palette.setColor(group, QPalette::LinkVisited, r.link);
        palette.setColor(group, QPalette::Mid, r.mid);
        palette.setColor(group, QPalette::Highlight, QColor(0x00, 0x78, 0xd4));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    return palette;
}

QColor ThemeColors::InfoBarBackground(InfoBarSeverity severity, bool dark) {
    // Informational, success, warning and error, in the light and the dark theme.
    static constexpr std::array<QRgb, 4> kLight = {0xe5f1fb, 0xdff6dd, 0xfff4ce, 0xfde7e9};
    static constexpr std::array<QRgb, 4> kDark = {0x1e3246, 0x393d1b, 0x433519, 0x442726};
    // The severity is the index, so both tables must keep the order of the InfoBarSeverity
    // enumerators and grow with them.
    return QColor((dark ? kDark : kLight)[size_t(severity)]);
}

QColor ThemeColors::ReadableText(const QColor& background, const QColor& preferred) {
    // 4.5 is the WCAG AA minimum for normal text. On the dark warning background 0x433519, a
    // preferred 0x1a1a1a reaches only about 1.5 and is turned down; white, at about 11.9, is then
    // chosen.
    if (preferred.isValid() && ContrastRatio(background, preferred) >= 4.5) return preferred;
    const QColor black(0x1a, 0x1a, 0x1a);
    const QColor white(Qt::white);
    return ContrastRatio(background, black) >= ContrastRatio(background, white) ? black : white;
}

void ThemeColors::StyleInfoBar(QWidget* bar, InfoBarSeverity severity, const QString& extraRules) {
    // The style sheet selects the bar by its object name, so an empty name would match nothing.
    if (bar->objectName().isEmpty()) bar->setObjectName(QStringLiteral("InfoBar"));
    // A plain QWidget subclass may not paint a style sheet background without this attribute.
    bar->setAttribute(Qt::WA_StyledBackground, true);
    ApplyInfoBarStyle(bar, severity, extraRules, HostIsDark(bar));
    // Reusing the follower keeps repeated calls from stacking event filters with conflicting
    // styles.
    if (auto* follower = InfoBarThemeFollower::Of(bar))
        follower->SetStyle(severity, extraRules);
    else
        new InfoBarThemeFollower(bar, severity, extraRules);
}

QColor ThemeColors::StatusText(InfoBarSeverity severity, bool dark) {
    // Informational, success, warning and error glyphs: dark enough on light windows, light enough
    // on dark ones.
    static constexpr std::array<QRgb, 4> kLight = {0x005fb8, 0x0f7b0f, 0x9d5d00, 0xc42b1c};
    static constexpr std::array<QRgb, 4> kDark = {0x99ebff, 0x6ccb5f, 0xfce100, 0xff99a4};
    // Indexed by severity like the backgrounds. The table values carry no alpha, and QColor treats
    // them as opaque.
    return QColor((dark ? kDark : kLight)[size_t(severity)]);
}

}  // namespace Lexiwand::Components
