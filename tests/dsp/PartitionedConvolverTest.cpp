#include "dsp/primitives/PartitionedConvolver.h"
#include "dsp/primitives/RealFft.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
using tarn::test::noise;

/** h * x in double, the reference any partitioning must reproduce. */
std::vector<double> directConvolution (const std::vector<float>& h, const std::vector<float>& x)
{
    std::vector<double> y (x.size(), 0.0);
    for (size_t k = 0; k < h.size(); ++k)
        for (size_t i = k; i < x.size(); ++i)
            y[i] += (double) h[k] * (double) x[i - k];
    return y;
}

/** Noise with unit energy and no decay, so the last tap of every partition counts as much as
    the first. */
std::vector<float> flatImpulse (int length, unsigned seed)
{
    return noise (length, seed, (float) std::sqrt (3.0 / length));
}
} // namespace

TEST (PartitionedConvolver, EverySampleIsTheDirectConvolution)
{
    // Lengths at and either side of the end of the direct taps (64) and of the shortest
    // partitions (512), one that fills its partitions of 512, and one just long enough for
    // partitions of 4096, whose last then holds one tap; blocks that cut the partitions anywhere;
    // and every way channels meet the impulse, including two identical channels, convolved once,
    // that part in the middle of a partition.
    const int lengths[] = {1, 63, 64, 65, 511, 512, 513, 4096, 16385};
    const int blocks[] = {1, 7, 64, 500, 4096};
    struct Layout
    {
        const char* name;
        int impulseChannels, channels;
        bool sameUntilMidway;
    };
    const Layout layouts[] = {{"mono impulse, one channel", 1, 1, false},
                              {"mono impulse, two channels", 1, 2, false},
                              {"mono impulse, two channels that part mid-way", 1, 2, true},
                              {"stereo impulse, two channels that part mid-way", 2, 2, true}};

    for (const int length : lengths)
        for (const auto& layout : layouts)
        {
            // Long enough for the largest partitions to come round twice after the impulse's end.
            const int total = length + 2 * 4096 + 333;
            const std::vector<float> impulse[] = {flatImpulse (length, 1), flatImpulse (length, 2)};
            std::vector<float> input[] = {noise (total, 3, 0.5f), noise (total, 4, 0.5f)};
            if (layout.sameUntilMidway)
                std::copy_n (input[0].begin(), total / 2 + 21, input[1].begin());

            std::vector<double> expected[2];
            for (int c = 0; c < layout.channels; ++c)
                expected[c] = directConvolution (impulse[std::min (c, layout.impulseChannels - 1)], input[c]);

            // One convolver for all block sizes, reset in between: every run after the first also
            // shows that reset leaves nothing of the run before.
            const float* taps[] = {impulse[0].data(), impulse[1].data()};
            tarn::PartitionedConvolver convolver (taps, layout.impulseChannels, length, layout.channels);
            ASSERT_EQ (convolver.getImpulseLength(), length);
            for (const int block : blocks)
            {
                SCOPED_TRACE (testing::Message() << length << " taps, " << layout.name << ", blocks of " << block);
                convolver.reset();
                std::vector<float> output[] = {input[0], input[1]};
                for (int done = 0; done < total; done += block)
                {
                    float* channels[] = {output[0].data() + done, output[1].data() + done};
                    convolver.process (channels, layout.channels, std::min (block, total - done));
                }

                for (int c = 0; c < layout.channels; ++c)
                {
                    double worst = 0.0;
                    int where = 0;
                    for (int i = 0; i < total; ++i)
                    {
                        const double error = std::abs (output[c][(size_t) i] - expected[c][(size_t) i]);
                        if (error > worst)
                        {
                            worst = error;
                            where = i;
                        }
                    }
                    EXPECT_LE (worst, 1e-5) << "channel " << c << ", sample " << where;
                }
            }
        }
}

TEST (RealFft, MatchesTheDiscreteFourierTransformAndInvertsIt)
{
    // From the smallest size (no generic butterfly pass) to the sizes the convolver uses. A
    // forward and inverse that erred alike (a sign, an order of bins) would still convolve
    // correctly, so the spectrum is checked against the definition itself.
    for (const int n : {8, 16, 128, 1024, 8192})
    {
        SCOPED_TRACE (n);
        const auto x = noise (n, (unsigned) n);
        tarn::RealFft fft (n);
        std::vector<float> re ((size_t) n / 2 + 1), im ((size_t) n / 2 + 1), back ((size_t) n);
        fft.forward (x.data(), re.data(), im.data());
        fft.inverse (re.data(), im.data(), back.data());

        std::vector<double> cosine ((size_t) n), sine ((size_t) n);
        for (int j = 0; j < n; ++j)
        {
            cosine[(size_t) j] = std::cos (2.0 * tarn::test::pi * j / n);
            sine[(size_t) j] = -std::sin (2.0 * tarn::test::pi * j / n);
        }

        // Rounding grows with the number of passes, log2 n, and the size of the bins, about sqrt n.
        const double epsilon = std::numeric_limits<float>::epsilon() * std::log2 ((double) n);
        const double tolerance = epsilon * std::sqrt ((double) n);
        for (int k = 0; k <= n / 2; ++k)
        {
            double dftRe = 0.0, dftIm = 0.0;
            for (int t = 0; t < n; ++t)
            {
                const auto turn = (size_t) (k * t % n);
                dftRe += x[(size_t) t] * cosine[turn];
                dftIm += x[(size_t) t] * sine[turn];
            }
            ASSERT_NEAR (re[(size_t) k], dftRe, tolerance) << "bin " << k;
            ASSERT_NEAR (im[(size_t) k], dftIm, tolerance) << "bin " << k;
        }

        // The inverse scales by n; the round trip rounds twice as often.
        for (int t = 0; t < n; ++t)
            ASSERT_NEAR (back[(size_t) t] / (float) n, x[(size_t) t], 2.0 * epsilon) << "sample " << t;
    }
}
