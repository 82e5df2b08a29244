// What the overlay does with its keys, the gamepad and the held Ctrl and Alt keys.
#include "Lookups/ViewModels/OverlayViewModel.h"

#include "Core/Input/HotkeyService.h"
#include "Core/Settings/SettingsController.h"
#include "Lookups/ViewModels/OverlayInputSubscriptions.h"
#include "Helpers/System/KeyStateListenerHelper.h"
#include "Lookups/Logic/SpatialFocus.h"
#include "Lookups/Logic/WordRectangles.h"
#include "Platform/Tasks.h"

#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace Lexiwand::Lookups::ViewModels {

using Core::Input::Gamepad::GamepadAction;
using Core::Input::Gamepad::GamepadDirection;
using Core::Input::Hotkeys::OverlayHotkey;
using OCR::Models::OcrWord;

namespace {

constexpr uint32_t kVirtualKeyControl = 17;
constexpr uint32_t kVirtualKeyAlt = 18;

template <typename T>
bool Contains(const std::vector<T>& items, const T& item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

}  // namespace

// Queues the action for this object's thread, even when the caller is already on it, so a handler
// never runs inside the hotkey service's own call. The conditions are tested when the action runs,
// not when it is posted: a key queued just before StopInputListening finds m_listening false and
// is dropped. With withContent set, an overlay that has nothing on it drops the action too.
void OverlayViewModel::OnUiThread(std::function<void()> action, bool withContent) {
    QPointer<OverlayViewModel> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, action = std::move(action), withContent] {
            if (!self || !self->m_listening) return;
            if (withContent && !self->HasContent()) return;
            action();
        },
        Qt::QueuedConnection);
}

// ShowWindow calls this in each session that shows the overlay, so a repeated call must return
// early instead of subscribing again.
void OverlayViewModel::StartInputListening() {
    if (m_listening) return;
    m_listening = true;
    Core::Input::HotkeyService* hotkeys = m_services.Hotkeys;
    if (!hotkeys) return;
    m_input = std::make_unique<InputSubscriptions>();
    // Key 0 closes the overlay and passes even when there is no content; the other keys need
    // something to act on.
    m_input->overlayKey = hotkeys->OverlayHotkeyPressed().Subscribe(
        [this](const OverlayHotkey& key) { OnUiThread([this, key] { OnOverlayHotkey(int(key)); }, int(key) != 0); });
    m_input->navigate = hotkeys->GamepadNavigate().Subscribe([this](const GamepadDirection& direction) {
        OnUiThread([this, direction] { MoveGamepadFocus(int(direction)); }, true);
    });
    m_input->action = hotkeys->GamepadAction().Subscribe([this](const GamepadAction& action) {
        // The action is a set of bits: one event carrying Activate and PlayAudio posts both, in
        // the order tested here. Back is let through without content, like the close key.
        const int flags = int(action);
        if (flags & int(GamepadAction::Activate)) OnUiThread([this] { Confirm(); }, true);
        if (flags & int(GamepadAction::Back)) OnUiThread([this] { GamepadBack(); }, false);
        if (flags & int(GamepadAction::ToggleSave)) OnUiThread([this] { OnOverlayHotkey(2); }, true);
        if (flags & int(GamepadAction::PlayAudio)) OnUiThread([this] { OnOverlayHotkey(3); }, true);
    });
    m_input->scroll = hotkeys->GamepadScroll().Subscribe(
        [this](const double& deflection) { OnUiThread([this, deflection] { GamepadScroll(deflection); }, true); });
    hotkeys->SetOverlayHotkeys(true);
    // The setting is read at each start of listening, so a change made while the overlay listens
    // takes effect at the next start.
    hotkeys->SetGamepadNavigation(m_services.Settings->GamepadOverlayNavigation());
}

void OverlayViewModel::StopInputListening() {
    if (!m_listening) return;
    // Cleared first, so that actions already in the queue do nothing once they are delivered.
    m_listening = false;
    if (m_services.Hotkeys) {
        m_services.Hotkeys->SetOverlayHotkeys(false);
        m_services.Hotkeys->SetGamepadNavigation(false);
    }
    m_input.reset();
    // Called directly, because a zero reading sent through OnUiThread would now be dropped and the
    // scroll timer would keep running.
    GamepadScroll(0);
    m_focusedRectangle.reset();
    m_gamepadAnchor.reset();
}

// Key 0 closes the overlay and 1 copies the selection, with or without a card. Keys 2 (save) and 3
// (audio) need an open card and otherwise do nothing; the gamepad's ToggleSave and PlayAudio
// arrive here under the same two numbers.
void OverlayViewModel::OnOverlayHotkey(int key) {
    if (key == 0) {
        Platform::FireAndForget(CloseAsync(), QStringLiteral("OverlayCloseKey"));
        return;
    }
    if (key == 1) {
        m_host.CopySelection();
        return;
    }
    const WordTeachingTipPtr open = OpenLookup();
    if (!open) return;
    if (key == 2) open->ToggleSave();
    if (key == 3) open->PlayHeadwordAudio();
}

// An open card gets the first chance to go back within itself; only when it has nowhere to go does
// the press dismiss something.
void OverlayViewModel::GamepadBack() {
    if (const WordTeachingTipPtr open = OpenLookup(); open && open->TryGoBack()) return;
    Platform::FireAndForget(DismissTopmost(), QStringLiteral("OverlayBack"));
}

void OverlayViewModel::GamepadScroll(double deflection) {
    if (std::isnan(deflection)) deflection = 0;  // a broken reading stops rather than scroll by NaN
    // Only the change from rest to movement starts the timer and resets the clock; otherwise the
    // first step would count the whole idle time and jump. Later readings just replace the
    // velocity.
    if (deflection != 0 && m_scrollVelocity == 0) {
        m_lastScrollStep = Clock().Now();
        m_scrollTimer->start();
    }
    if (deflection == 0) m_scrollTimer->stop();
    m_scrollVelocity = deflection;
}

// Scrolls by elapsed time, not by tick, so a late timer does not slow the card down: a deflection
// of 0.5 over 0.02 s moves 0.01 of kScrollPixelsPerSecond. The clock advances even with no card
// open, so a card opened meanwhile starts without a jump.
void OverlayViewModel::ScrollStep() {
    const Platform::SteadyTime now = Clock().Now();
    const double elapsed = std::chrono::duration<double>(now - m_lastScrollStep).count();
    m_lastScrollStep = now;
    if (const WordTeachingTipPtr open = OpenLookup()) open->ScrollBy(m_scrollVelocity * kScrollPixelsPerSecond * elapsed);
}

// Searches from the back, so the open card added last wins; closed cards still in m_tips are
// skipped. Null when none is open.
WordTeachingTipPtr OverlayViewModel::OpenLookup() const {
    for (auto it = m_tips.rbegin(); it != m_tips.rend(); ++it)
        if ((*it)->IsOpen()) return *it;
    return nullptr;
}

OverlayViewModel::Rect OverlayViewModel::FirstWord() const {
    return Logic::WordRectangles::FirstWord(m_rectangles, m_gamepadAnchor);
}

void OverlayViewModel::FocusWord(const Rect& rectangle) {
    // The word's linked rectangles are spared below, so the pieces of one word do not lose their
    // hover to each other.
    std::vector<Rect> group{rectangle};
    for (const Rect& piece : rectangle->LinkedRectangles()) group.push_back(piece);
    for (const Rect& other : m_rectangles)
        if (other->IsHovering() && !Contains(group, other)) other->SetIsHovering(false);
    rectangle->SetHovering(true);
    m_focusedRectangle = rectangle;
}

void OverlayViewModel::MoveGamepadFocus(int direction) {
    if (const WordTeachingTipPtr open = OpenLookup()) {
        // Moving inside a card is the card's; the throttle keeps one stick tilt one step.
        const Platform::SteadyTime now = Clock().Now();
        // A move that is dropped leaves the stored time alone, so a held stick advances once per
        // interval instead of postponing its next step forever.
        if (m_lastCardFocusMove && now - *m_lastCardFocusMove < kCardFocusInterval) return;
        m_lastCardFocusMove = now;
        open->MoveCardFocus(direction);
        return;
    }
    if (!IsWordMode()) return;
    Rect next;
    if (m_focusedRectangle) {
        next = Logic::SpatialFocus::Next(
            m_rectangles, m_focusedRectangle,
            [](const Rect& r) {
                return Logic::SpatialFocus::Box{float(r->X()), float(r->Y()), float(r->Width()), float(r->Height())};
            },
            direction);
    } else {
        // With no word focused yet, the first push only lands on the starting word; its direction
        // is not used.
        next = FirstWord();
    }
    if (next) FocusWord(next);
}

// Tries the focused target of the open card first, then acts on the focused word as a toggle: if
// an open card already covers that word, the card is closed, otherwise the word is looked up. With
// no focus yet, one press both focuses the first word and looks it up.
void OverlayViewModel::Confirm() {
    if (const WordTeachingTipPtr open = OpenLookup(); open && open->InvokeFocusedTarget()) return;
    if (!IsWordMode()) return;
    if (!m_focusedRectangle) {
        const Rect first = FirstWord();
        if (!first) return;
        FocusWord(first);
    }
    const OcrWord& word = m_focusedRectangle->OcrWord();
    for (auto it = m_tips.rbegin(); it != m_tips.rend(); ++it) {
        if ((*it)->IsOpen() && Contains((*it)->Words(), word)) {
            Platform::FireAndForget(CloseAndRemoveTip(*it), QStringLiteral("OverlayConfirm"));
            for (const Rect& rect : m_rectangles) rect->Deactivate();
            return;
        }
    }
    Platform::FireAndForget(RectangleClicked(m_focusedRectangle), QStringLiteral("OverlayConfirm"));
}

void OverlayViewModel::EnableCtrlMultiSelect() {
    // Created and connected once, since a second connection would run OnCtrlChanged twice per key
    // change. Start is repeated for each session that gets this far.
    if (!m_ctrlListener) {
        m_ctrlListener = std::make_unique<Helpers::System::KeyStateListenerHelper>(kVirtualKeyControl);
        connect(m_ctrlListener.get(), &Helpers::System::KeyStateListenerHelper::EffectiveKeyStateChanged, this,
                &OverlayViewModel::OnCtrlChanged);
    }
    m_ctrlListener->Start();
}

void OverlayViewModel::OnCtrlChanged(bool pressed) {
    if (!IsWordMode()) return;
    if (pressed) {
        // The split must come first: LookedUpRectangles finds the characters of a looked-up word
        // through m_splitWords. What was looked up then becomes the starting selection, remembered
        // to tell on release whether the user changed it.
        SplitWordsIntoCharacters();
        for (const Rect& rect : LookedUpRectangles()) {
            rect->Deactivate();
            rect->SetIsSelected(true);
            m_selectionAtPress.push_back(rect);
        }
    } else {
        // The selection must be settled before the words return, because RestoreSplitWords decides
        // by which characters are active.
        ProcessPendingSelection();
        RestoreSplitWords();
    }
}

// Replaces each word that has character data by one rectangle per character, so that part of a
// word can be selected; words without such data stay whole. The original is kept in m_splitWords
// with its active state, which LookedUpRectangles and the release of Ctrl rely on.
void OverlayViewModel::SplitWordsIntoCharacters() {
    const double scale = m_host.DpiScale();
    std::vector<Rect> removed, added;
    for (const Rect& rect : std::vector<Rect>(m_rectangles)) {
        if (rect->OcrWord().Characters().empty()) continue;
        std::vector<Rect> characters;
        for (const OcrWord& character : rect->OcrWord().SplitCharacters())
            characters.push_back(Logic::WordRectangles::CreateRectangle(character, rect->OcrResult(), scale));
        rect->SetIsHovering(false);
        m_splitWords.emplace_back(rect, characters);
        removed.push_back(rect);
        added.insert(added.end(), characters.begin(), characters.end());
    }
    RemoveRectangles(removed);
    AppendRectangles(std::move(added));
}

std::vector<OverlayViewModel::Rect> OverlayViewModel::LookedUpRectangles() const {
    std::vector<Rect> out;
    for (const Rect& rect : m_rectangles)
        if (rect->IsActive()) out.push_back(rect);
    for (const auto& [word, characters] : m_splitWords)
        if (word->IsActive()) out.insert(out.end(), characters.begin(), characters.end());
    return out;
}

// Turns the selection made under Ctrl into lookups: unchanged, it restores the earlier state;
// emptied, it closes the lookups; otherwise it opens one card for what is selected.
void OverlayViewModel::ProcessPendingSelection() {
    if (!m_captureContext || m_rectangles.empty()) return;
    std::vector<Rect> selected;
    for (const Rect& rect : m_rectangles)
        if (rect->IsSelected()) selected.push_back(rect);
    for (const Rect& rect : selected) rect->SetIsSelected(false);

    const auto isSplitCharacter = [this](const Rect& rect) {
        return std::any_of(m_splitWords.begin(), m_splitWords.end(),
                           [&](const auto& entry) { return Contains(entry.second, rect); });
    };
    // Order must not matter: m_selectionAtPress lists the characters of split words last, while
    // the selection follows m_rectangles.
    const auto sameSet = [](std::vector<Rect> a, std::vector<Rect> b) {
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        return a == b;
    };
    if (sameSet(selected, m_selectionAtPress)) {
        // Characters of a split word stay inactive here, since their word is still active.
        // Pressing and releasing Ctrl over a looked-up word of three characters thus selects
        // three, finds the same three, and RestoreSplitWords brings the word back still marked.
        for (const Rect& rect : m_selectionAtPress)
            if (!isSplitCharacter(rect)) rect->Activate();
        m_selectionAtPress.clear();
        return;
    }
    m_selectionAtPress.clear();
    // Two empty sets have already matched above, so here the user has deselected everything that
    // was looked up at the press.
    if (selected.empty()) {
        CloseOtherLookups(nullptr, {});
        for (const auto& [word, characters] : m_splitWords) word->Deactivate();
        return;
    }
    std::vector<OcrWord> words;
    std::optional<OCR::Models::OcrResult> result;
    for (const Rect& rect : selected) {
        rect->Activate();
        words.push_back(rect->OcrWord());
        if (!result) result = rect->OcrResult();
    }
    // One selected rectangle gives a word card, two or more a phrase card, with the words in
    // m_rectangles order and not in the order they were clicked.
    WordTeachingTipPtr tip =
        words.size() == 1 ? AddWordTeachingTip(words.front(), *result) : AddPhraseTeachingTip(words, *result);
    if (tip) tip->Open();
    CloseOtherLookups(tip, selected);
    // The mark now belongs to the selected characters. With two of a word's four characters
    // selected, those two are active and the word is not, so it cannot return marked as a whole.
    for (const auto& [word, characters] : m_splitWords) word->Deactivate();
}

void OverlayViewModel::RestoreSplitWords() {
    const auto entries = std::move(m_splitWords);
    m_splitWords.clear();
    for (const auto& [word, characters] : entries) {
        // The selection was turned into active rectangles by ProcessPendingSelection: a word whose
        // characters were looked up keeps them.
        if (std::any_of(characters.begin(), characters.end(),
                        [](const Rect& r) { return r->IsSelected() || r->IsActive(); }))
            continue;
        RemoveRectangles(characters);
        AppendRectangles({word});
    }
}

void OverlayViewModel::EnableAltKeyInteractions() {
    if (!m_altListener) {
        m_altListener = std::make_unique<Helpers::System::KeyStateListenerHelper>(kVirtualKeyAlt);
        connect(m_altListener.get(), &Helpers::System::KeyStateListenerHelper::EffectiveKeyStateChanged, this,
                &OverlayViewModel::OnAltChanged);
    }
    m_altListener->Start();
}

void OverlayViewModel::OnAltChanged(bool pressed) {
    // The outlines are created before the signal goes out, so its receivers find them in place.
    // Releasing Alt leaves them there.
    if (pressed) MaterializeWordRectangles();
    emit InteractionStateRequested(pressed);
}

// Creates the word outlines that translation mode put off. Results of a cancelled session are not
// drawn, and the list is emptied afterwards so a second press of Alt does not add the same
// outlines again.
void OverlayViewModel::MaterializeWordRectangles() {
    if (m_deferredResults.empty() || m_sessionCancellation->Token().IsCancellationRequested()) return;
    const auto token = m_sessionCancellation->Token();
    for (const auto& result : m_deferredResults) SetWordRectangles(result, token);
    m_deferredResults.clear();
}

}  // namespace Lexiwand::Lookups::ViewModels
