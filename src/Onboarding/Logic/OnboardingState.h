#pragma once
// The step arithmetic of the first-run walk-through and its completion. Steps are 1 (app mode),
// 2 (languages), 3 (hotkey) and 4 (try it). The saved step lives for the process only: a window
// made later in the same run resumes there, a new run starts at step 1. UI thread only.

#include <optional>

namespace Lexiwand::Core::Settings {
class SettingsController;
}

namespace Lexiwand::Onboarding::Logic {

enum class OnboardingPage { Mode, Languages, Hotkey, TryIt };

class OnboardingState {
public:
    static constexpr int kStepCount = 4;

    // 2 Languages, 3 Hotkey, 4 TryIt; 1 and any other value Mode.
    static OnboardingPage PageTypeOf(int step);
    // Nothing after the last step / before the first.
    static std::optional<int> Next(int step);
    static std::optional<int> Previous(int step);

    static std::optional<int> SavedStep();
    static void SetSavedStep(int step);
    // Forgets the saved step and stores SkipOnboarding = true.
    static void Complete(Core::Settings::SettingsController& settings);
    // Forgets the saved step only (a new run in tests).
    static void ResetForTests();
};

}  // namespace Lexiwand::Onboarding::Logic
