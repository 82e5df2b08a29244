/*
 * Maps step numbers to pages and neighbouring steps, and keeps the step to resume at in a variable
 * of this file. Completing the walk-through clears that variable and records in the settings that
 * onboarding can be skipped.
 */
#include "Onboarding/Logic/OnboardingState.h"

#include "Core/Settings/SettingsController.h"

namespace Lexiwand::Onboarding::Logic {

namespace {
std::optional<int> s_savedStep;
}

OnboardingPage OnboardingState::PageTypeOf(int step) {
    switch (step) {
    case 2: return OnboardingPage::Languages;
    case 3: return OnboardingPage::Hotkey;
    case 4: return OnboardingPage::TryIt;
    default: return OnboardingPage::Mode;
    }
}

std::optional<int> OnboardingState::Next(int step) {
    // Next(3) is 4 and Next(4) is empty, so a result never exceeds kStepCount.
    if (step >= kStepCount) return std::nullopt;
    return step + 1;
}

std::optional<int> OnboardingState::Previous(int step) {
    if (step <= 1) return std::nullopt;
    return step - 1;
}

std::optional<int> OnboardingState::SavedStep() { return s_savedStep; }

void OnboardingState::SetSavedStep(int step) { s_savedStep = step; }

void OnboardingState::Complete(Core::Settings::SettingsController& settings) {
    s_savedStep.reset();
    settings.SetSkipOnboarding(true);
}

void OnboardingState::ResetForTests() { s_savedStep.reset(); }

}  // namespace Lexiwand::Onboarding::Logic
