// Choosing GPU or CPU, falling back, and what crash reporting hears about it.
#include "FakeSessions.h"

#include "Glyphrake/GpuHelper.h"
#include "Glyphrake/ModelLoader.h"

#include <gtest/gtest.h>

using namespace Glyphrake;
using namespace GlyphrakeTesting;

namespace {

// Succeeds where a test needs a factory to hand back a session. No test here runs it, so empty
// results are enough.
class NullSession final : public IInferenceSession {
public:
    std::vector<std::string> InputNames() const override { return {"x"}; }
    std::vector<std::string> OutputNames() const override { return {"y"}; }
    std::vector<int64_t> OutputShape(size_t) const override { return {}; }
    std::vector<Ort::Value> Run(const Ort::RunOptions&, const std::string&, Ort::Value&,
                                const std::vector<std::string>&) override {
        return {};
    }
};

// Factory and Sink must stay above Loader: members are initialised in declaration order, and
// Loader's initialiser reads both.
struct Rig {
    std::shared_ptr<FakeFactory> Factory = std::make_shared<FakeFactory>();
    std::shared_ptr<RecordingSink> Sink = std::make_shared<RecordingSink>();
    ModelLoader Loader{Factory, Sink};
    // MakeGpu is left as FakeFactory has it, and the fallback test relies on it failing with "no
    // DirectML here".
    Rig() {
        Factory->MakeCpu = [](const std::string&) { return std::make_unique<NullSession>(); };
    }
};

}  // namespace

TEST(GpuHelper, DiscreteFirstThenMemory) {
    // An empty list gives an empty result. The lists below have entries, so they are dereferenced
    // without a test.
    EXPECT_FALSE(GpuHelper::GetBestGpu({}));
    EXPECT_EQ(GpuHelper::GetBestGpu({Gpu(0, 0.5, false), Gpu(1, 1.5, true)})->DeviceId, 1);
    EXPECT_EQ(GpuHelper::GetBestGpu({Gpu(0, 8, true), Gpu(1, 12, true)})->DeviceId, 1);
    EXPECT_EQ(GpuHelper::GetBestGpu({Gpu(0, 8, true), Gpu(1, 8, true)})->DeviceId, 0) << "ties keep enumeration order";
    EXPECT_EQ(Gpu(1, 12, true, "Big").ToString(),
              "GpuInfo { DeviceId = 1, Name = Big, VramGb = 12, IsDiscrete = True, DriverVersion = 31.0.101.4255 }");
}

// The best adapter has 1.5 GB, too little to be used, yet the tags still name it. Choosing the CPU
// this way is no failure, hence no event.
TEST(ModelLoader, TooLittleVideoMemoryMeansCpuWithoutReport) {
    Rig rig;
    rig.Factory->Adapters = {Gpu(0, 0.5, false, "Integrated"), Gpu(1, 1.5, true, "Discrete")};
    // The third argument is the model for the CPU. With std::nullopt the CPU loads the first path
    // instead.
    const LoadedSession loaded = rig.Loader.Load("det.onnx", true, std::string("det_cpu.onnx"));
    EXPECT_FALSE(loaded.IsGpu);
    EXPECT_EQ(rig.Factory->Calls, (std::vector<std::string>{"cpu:det_cpu.onnx"}));
    EXPECT_EQ(rig.Sink->Tags["gpu"], "Discrete (1.5 GB)");
    EXPECT_EQ(rig.Sink->Tags["gpu_driver"], "31.0.101.4255");
    EXPECT_EQ(rig.Sink->Tags["ocr_ep"], "cpu");
    EXPECT_TRUE(rig.Sink->Events.empty());
}

TEST(ModelLoader, NoAdapterOrGpuNotAllowed) {
    Rig rig;
    rig.Loader.Load("rec.onnx", true, std::nullopt);
    EXPECT_EQ(rig.Sink->Tags["gpu"], "none");
    EXPECT_EQ(rig.Sink->Tags["gpu_driver"], "none");
    rig.Factory->Adapters = {Gpu(3, 12, true)};
    EXPECT_FALSE(rig.Loader.Load("rec.onnx", false, std::nullopt).IsGpu);
    // Calls gathers both loads. No "gpu:" entry means the 12 GB adapter was not even tried once
    // the GPU was disallowed.
    EXPECT_EQ(rig.Factory->Calls, (std::vector<std::string>{"cpu:rec.onnx", "cpu:rec.onnx"}));
}

TEST(ModelLoader, GpuSessionFailureFallsBackWithOneReport) {
    Rig rig;
    rig.Factory->Adapters = {Gpu(0, 8, true), Gpu(1, 12, true)};
    const LoadedSession loaded = rig.Loader.Load("det.onnx", true, std::nullopt);
    EXPECT_FALSE(loaded.IsGpu);
    EXPECT_EQ(rig.Factory->Calls, (std::vector<std::string>{"gpu:det.onnx", "cpu:det.onnx"}));
    ASSERT_EQ(rig.Sink->Events.size(), 1u);
    EXPECT_EQ(rig.Sink->Events[0], "Ocr.GpuSessionFailed: no DirectML here");
    EXPECT_EQ(rig.Sink->Tags["ocr_ep"], "cpu");
    EXPECT_EQ(rig.Loader.TryLoadGpu("det.onnx"), nullptr) << "TryLoadGpu swallows the failure";

    // The loader shares this factory, so the new function takes effect at once, and the earlier
    // failure does not keep the next Load from trying the GPU again.
    rig.Factory->MakeGpu = [](const std::string&) { return std::make_unique<NullSession>(); };
    EXPECT_TRUE(rig.Loader.Load("det.onnx", true, std::nullopt).IsGpu);
    EXPECT_EQ(rig.Sink->Tags["ocr_ep"], "dml");
}

TEST(ModelLoader, CpuFailurePropagates) {
    Rig rig;
    // The return type must be spelled out: a lambda that just throws would be deduced as void and
    // not fit MakeCpu.
    rig.Factory->MakeCpu = [](const std::string& path) -> std::unique_ptr<IInferenceSession> {
        throw ModelError("cannot load " + path);
    };
    // After the CPU there is nothing left to fall back to, so the error has to reach the caller.
    EXPECT_THROW(rig.Loader.Load("broken.onnx", true, std::nullopt), ModelError);
}
