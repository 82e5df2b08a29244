/*
 * Holds one model session and runs it with cancellation and a fallback from GPU to CPU. Load gets
 * the session from the ModelLoader and keeps the paths, since replacements are built from them
 * during a failed run. Run links the cancellation to the run options and calls RunWithFallback,
 * which tries the current session, a fresh GPU session and a CPU session in that order, with Adopt
 * installing each replacement.
 */
#include "Glyphrake/ModelSession.h"

#include "Glyphrake/Exceptions.h"

namespace Glyphrake {

ModelSession::ModelSession(std::shared_ptr<ModelLoader> loader, std::string fallbackMechanism)
    : m_loader(std::move(loader)), m_fallbackMechanism(std::move(fallbackMechanism)) {}

void ModelSession::Load(const std::string& modelPath, const std::optional<std::string>& cpuModelPath) {
    LoadedSession loaded = m_loader->Load(modelPath, true, cpuModelPath);
    // Checked before any member changes, so a rejected model leaves the earlier session in place.
    if (loaded.Session->InputNames().empty()) throw ModelError("The model has no inputs: " + modelPath);
    m_modelPath = modelPath;
    m_cpuModelPath = cpuModelPath;
    m_isGpu = loaded.IsGpu;
    Adopt(std::move(loaded.Session));
}

void ModelSession::Reset() {
    m_session.reset();
    m_inputName.clear();
    m_outputNames.clear();
}

void ModelSession::Adopt(std::unique_ptr<IInferenceSession> session) {
    std::vector<std::string> inputs = session->InputNames();
    // The names are read and checked before the members are touched; the first input is the one
    // Run feeds.
    if (inputs.empty()) throw ModelError("The model has no inputs: " + m_modelPath);
    m_inputName = inputs.front();
    m_outputNames = session->OutputNames();
    m_session = std::move(session);
}

std::vector<Ort::Value> ModelSession::RunOnce(const Ort::RunOptions& options, Ort::Value& input,
                                              const std::vector<std::string>* outputNames) {
    return m_session->Run(options, m_inputName, input, outputNames ? *outputNames : m_outputNames);
}

std::vector<Ort::Value> ModelSession::Run(Ort::Value& input, const std::vector<std::string>* outputNames,
                                          const ICancellation& cancellation) {
    if (!m_session) throw ModelError("The model is not loaded.");
    // The callback may outlive this call on another thread: it keeps the options alive itself.
    auto options = std::make_shared<Ort::RunOptions>();
    ICancellation::Registration registration =
        cancellation.Register([weak = std::weak_ptr<Ort::RunOptions>(options)] {
            // Once Run has returned, the lock yields null and a late callback does nothing.
            if (auto alive = weak.lock()) alive->SetTerminate();
        });
    try {
        return RunWithFallback(*options, input, outputNames, cancellation);
    } catch (const ModelError&) {
        if (cancellation.IsCancellationRequested()) throw OperationCanceledError();
        throw;
    }
}

std::vector<Ort::Value> ModelSession::RunWithFallback(const Ort::RunOptions& options, Ort::Value& input,
                                                      const std::vector<std::string>* outputNames,
                                                      const ICancellation& cancellation) {
    // Declared outside the handlers because the report is sent after they end; it holds the latest
    // GPU error.
    std::exception_ptr failure;
    try {
        return RunOnce(options, input, outputNames);
    } catch (const ModelError&) {
        // On the CPU there is nothing left to fall back to, and an error during cancellation says
        // nothing about the GPU.
        if (!m_isGpu || cancellation.IsCancellationRequested()) throw;
        failure = std::current_exception();
    }
    // The failed session is released before its replacement is created, so the two do not hold GPU
    // memory together.
    m_session.reset();
    if (auto fresh = m_loader->TryLoadGpu(m_modelPath)) {
        Adopt(std::move(fresh));
        cancellation.ThrowIfCancellationRequested();
        try {
            return RunOnce(options, input, outputNames);
        } catch (const ModelError&) {
            // Leaving here keeps the fresh session and m_isGpu, so the next Run starts on the GPU
            // again.
            if (cancellation.IsCancellationRequested()) throw;
            failure = std::current_exception();
            m_session.reset();
        }
    }
    // With this cleared, later failures are rethrown by the first handler, so no second report
    // follows until another Load.
    m_isGpu = false;
    m_loader->Report(failure, m_fallbackMechanism);
    Adopt(m_loader->LoadCpu(m_cpuModelPath ? *m_cpuModelPath : m_modelPath));
    cancellation.ThrowIfCancellationRequested();
    return RunOnce(options, input, outputNames);
}

}  // namespace Glyphrake
