#pragma once
// One model of the engine as the detector and the recognizer hold it: the session, whether it runs
// on the GPU, and a run that can be cancelled and that gives up the GPU for good when it fails there.
// One Run at a time.

#include "Glyphrake/ICancellation.h"
#include "Glyphrake/ModelLoader.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Glyphrake {

class ModelSession {
public:
    // `fallbackMechanism` names this model in the report sent when it leaves the GPU during a run.
    ModelSession(std::shared_ptr<ModelLoader> loader, std::string fallbackMechanism);

    // Loads through the loader with the GPU allowed. Throws ModelError for a model without inputs.
    void Load(const std::string& modelPath, const std::optional<std::string>& cpuModelPath);
    // Releases the session; Loaded() is false afterwards.
    void Reset();

    bool Loaded() const { return m_session != nullptr; }
    bool IsGpu() const { return m_isGpu; }
    const std::string& InputName() const { return m_inputName; }
    const std::vector<std::string>& OutputNames() const { return m_outputNames; }
    const IInferenceSession& Session() const { return *m_session; }

    // Runs on `input` and returns the named outputs (all outputs when `outputNames` is null).
    // Cancellation sets the run's terminate flag; a run that fails while cancellation is requested
    // throws OperationCanceledError. A failure on the GPU tries a fresh GPU session once, then moves to
    // the CPU for good (with one report) and runs there; CPU failures propagate as ModelError.
    std::vector<Ort::Value> Run(Ort::Value& input, const std::vector<std::string>* outputNames,
                                const ICancellation& cancellation);

private:
    void Adopt(std::unique_ptr<IInferenceSession> session);
    std::vector<Ort::Value> RunOnce(const Ort::RunOptions& options, Ort::Value& input,
                                    const std::vector<std::string>* outputNames);
    std::vector<Ort::Value> RunWithFallback(const Ort::RunOptions& options, Ort::Value& input,
                                            const std::vector<std::string>* outputNames,
                                            const ICancellation& cancellation);

    std::shared_ptr<ModelLoader> m_loader;
    std::string m_fallbackMechanism;
    std::string m_modelPath;
    std::optional<std::string> m_cpuModelPath;
    std::unique_ptr<IInferenceSession> m_session;
    bool m_isGpu = false;
    std::string m_inputName;
    std::vector<std::string> m_outputNames;
};

}  // namespace Glyphrake
