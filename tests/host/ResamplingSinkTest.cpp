// The resampling in front of the sound server: a rate above its limit goes
// out at the limit, every frame of it, said once; a rate within it passes
// straight through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/audio/ResamplingSink.h"

namespace vuplay {
namespace {

// Takes at most `room` frames a write, as an output with a full buffer does.
class RecordingOutput : public AudioSink {
public:
    explicit RecordingOutput(int64_t room) : fRoom(room) {}
    bool Open(int rate, std::string*) override {
        rates.push_back(rate);
        return true;
    }
    int64_t WriteSome(const int16_t* samples, int64_t frames, std::string*) override {
        const int64_t n = std::min(frames, fRoom);
        received.insert(received.end(), samples, samples + n * kBlockChannels);
        return n;
    }
    int64_t LatencyUsecs() override { return 0; }
    std::vector<int> rates;
    std::vector<int16_t> received;

private:
    int64_t fRoom;
};

TEST(ResamplingSink, ARateAboveTheLimitGoesOutAtTheLimitWholeAndIsSaidOnce) {
    auto output = std::make_unique<RecordingOutput>(300);
    RecordingOutput* out = output.get();
    std::vector<std::string> said;
    ResamplingSink sink(std::move(output), 384000,
                        [&](const std::string& text) { said.push_back(text); });
    ASSERT_TRUE(sink.Open(768000, nullptr));
    std::vector<int16_t> samples(4 * kBlockSamples, 1000);  // four blocks of a constant
    for (int block = 0; block < 4; ++block) {
        EXPECT_EQ(sink.WriteSome(samples.data() + block * kBlockSamples, kBlockFrames, nullptr),
                  kBlockFrames)
            << "every frame given is taken";
    }
    EXPECT_GT(sink.LatencyUsecs(), 0) << "what waits in front of the output counts";
    sink.Drain();
    EXPECT_EQ(out->rates, std::vector<int>{384000});
    EXPECT_NEAR(double(out->received.size()) / kBlockChannels, 2.0 * kBlockFrames, 2);
    EXPECT_EQ(out->received[out->received.size() / 2], 1000) << "a constant stays itself";
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("at most 384000 Hz: 768000 Hz is resampled"), std::string::npos)
        << said[0];

    // Back to a rate the output takes: straight through, nothing said.
    ASSERT_TRUE(sink.Open(48000, nullptr));
    out->received.clear();
    EXPECT_EQ(sink.WriteSome(samples.data(), 200, nullptr), 200);
    EXPECT_EQ(out->received.size(), 400u);
    ASSERT_TRUE(sink.Open(768000, nullptr));
    EXPECT_EQ(said.size(), 1u) << "said once a rate";
}

}  // namespace
}  // namespace vuplay
