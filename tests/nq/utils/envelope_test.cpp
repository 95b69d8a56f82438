#include "nq/utils/envelope.h"

#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/raylib.h"
#include "testlog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

class EnvelopeTest : public ::testing::Test {
protected:
    // Reads text as an envelope file through the resource-file layer.
    int ReadText(NQEnvelope& env, const std::string& text)
    {
        void* block = NQMalloc(text.size() + 1);
        memcpy(block, text.data(), text.size());
        RaylibFile* f = rlOpenMemory(block, text.size());
        int r = env.Read(f);
        rlfclose(f);
        return r;
    }

    RecordingLog log;
    ScopedGameLog logScope{&log};
};

// Keys at the given times, one channel, values v, linear or spline.
NQEnvelope MakeEnvelope(const std::vector<float>& times, const std::vector<float>& v, bool linear, int end = 0)
{
    NQEnvelope env(1, -100.0f, 100.0f, 1.0f);
    std::vector<EnvelopeKey> keys;
    for (float t : times) {
        EnvelopeKey k;
        k.time = t;
        k.spline = linear ? 0 : 1;
        keys.push_back(k);
    }
    env.SetKeys(keys, v.data());
    env.SetEndBehaviour(end);
    return env;
}

// ---- evaluation ----

TEST_F(EnvelopeTest, EndBehavioursMapLateTimes)
{
    // Keys at first and 10 with values 2 and 12; the time offset is added
    // before the end behaviour applies.
    struct {
        float first;
        int end;
        float offset, t;
        float equivalent;
    } cases[] = {
        {0, kEnvelopeHold, 0, 25, 10},       {0, kEnvelopeLoop, 0, 25, 5},        {0, kEnvelopeLoop, 0, 13, 3},
        {0, kEnvelopePingPong, 0, 15, 5},    {0, kEnvelopePingPong, 0, 25, 5},    {0, kEnvelopePingPong, 0, 12, 8},
        {0, kEnvelopeHold, 0, -5, 0},        {0, kEnvelopeLoop, 0, 10, 10},
        // A first key after time 0: loops and bounces stay within [4, 10].
        {4, kEnvelopeLoop, 0, 13, 7},        {4, kEnvelopeLoop, 0, 22, 4},        {4, kEnvelopeLoop, 2, 11, 7},
        {4, kEnvelopePingPong, 0, 11, 9},    {4, kEnvelopePingPong, 0, 13, 7},    {4, kEnvelopePingPong, 0, 20, 8},
        {4, kEnvelopePingPong, 3, 17, 8},    {4, kEnvelopeHold, 0, 2, 4},
    };
    for (const auto& c : cases) {
        NQEnvelope env = MakeEnvelope({c.first, 10}, {2, 12}, true, c.end);
        env.SetTimeOffset(c.offset);
        NQEnvelope ref = MakeEnvelope({c.first, 10}, {2, 12}, true);
        EXPECT_FLOAT_EQ(env.Evaluate(c.t), ref.Evaluate(c.equivalent))
            << "first " << c.first << " end " << c.end << " offset " << c.offset << " t " << c.t;
        EXPECT_EQ(env.LastTime(), c.t);
    }
}

TEST_F(EnvelopeTest, ResetClampsZeroIntoRange)
{
    NQEnvelope env(3, 0.5f, 2.0f, 1.0f);
    std::vector<EnvelopeKey> keys(2);
    keys[1].time = 10.0f;
    float values[] = {1, 1, 1, 3, 3, 3};
    env.SetKeys(keys, values);
    env.SetEndBehaviour(kEnvelopeReset);
    EXPECT_EQ(env.Evaluate(11.0f), 0.0f);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(env.Output()[c], 0.5f);

    NQEnvelope below(1, -4.0f, -1.0f, 1.0f);
    below.SetKeys(keys, values);
    below.SetEndBehaviour(kEnvelopeReset);
    below.Evaluate(20.0f);
    EXPECT_EQ(below.Output()[0], -1.0f);
}

TEST_F(EnvelopeTest, LinearSpanInterpolates)
{
    NQEnvelope env = MakeEnvelope({0, 10, 20}, {0, 10, 30}, true);
    EXPECT_FLOAT_EQ(env.Evaluate(5.0f), 5.0f);
    EXPECT_FLOAT_EQ(env.Evaluate(15.0f), 20.0f);
    EXPECT_FLOAT_EQ(env.Evaluate(-3.0f), 0.0f); // before the first key
    EXPECT_FLOAT_EQ(env.Evaluate(10.0f), 10.0f);
}

TEST_F(EnvelopeTest, ZeroTcbIsCatmullRom)
{
    std::vector<float> p = {1.0f, 4.0f, 2.0f, 7.0f};
    NQEnvelope env = MakeEnvelope({0, 1, 2, 3}, p, false);
    for (float u : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        // Catmull-Rom between p1 and p2 with tangents (p2 - p0) / 2 and (p3 - p1) / 2.
        float u2 = u * u, u3 = u2 * u;
        float m1 = (p[2] - p[0]) * 0.5f, m2 = (p[3] - p[1]) * 0.5f;
        float expected = (2 * u3 - 3 * u2 + 1) * p[1] + (u3 - 2 * u2 + u) * m1 + (-2 * u3 + 3 * u2) * p[2] +
                         (u3 - u2) * m2;
        EXPECT_NEAR(env.Evaluate(1.0f + u), expected, 1e-5f) << u;
    }
}

TEST_F(EnvelopeTest, EndSpansUseTheirOwnTangents)
{
    // First span: T0 = 0.5 (A + B)(P1 - P0) = P1 - P0 with zero TCB; last span
    // without a next key: T1 = P_i - P_prev. Both make the spans straight here.
    NQEnvelope env = MakeEnvelope({0, 10}, {0, 10}, false);
    EXPECT_NEAR(env.Evaluate(2.5f), 2.5f, 1e-5f);
    EXPECT_NEAR(env.Evaluate(7.5f), 7.5f, 1e-5f);
}

TEST_F(EnvelopeTest, EmptyAndSingleKeyEnvelopes)
{
    NQEnvelope env(2, 0.25f, 4.0f, 1.0f);
    env.SetTimeOffset(1.0f);
    EXPECT_EQ(env.Evaluate(3.0f), 0.25f);
    EXPECT_EQ(env.Output()[1], 0.25f);
    EXPECT_EQ(env.LastTime(), 0.0f); // not changed without keys

    std::vector<EnvelopeKey> one(1);
    float values[] = {7.0f, 8.0f};
    env.SetKeys(one, values);
    EXPECT_EQ(env.Evaluate(100.0f), 7.0f);
    EXPECT_EQ(env.Output()[1], 8.0f);

    env.Clear();
    EXPECT_EQ(env.Output(), nullptr);
    EXPECT_EQ(env.Evaluate(1.0f), 0.25f);
}

TEST_F(EnvelopeTest, KeysSharingATimeGiveTheirValuesNotNaN)
{
    // A short file makes such keys: a key without its key line takes the
    // previous key's time.
    NQEnvelope pair = MakeEnvelope({4, 4, 8}, {1, 6, 2}, false);
    EXPECT_EQ(pair.Evaluate(0.0f), 1.0f);
    EXPECT_EQ(pair.Evaluate(4.0f), 1.0f);
    EXPECT_FALSE(std::isnan(pair.Evaluate(6.0f)));
    for (int end : {kEnvelopeHold, kEnvelopeLoop, kEnvelopePingPong}) {
        NQEnvelope same = MakeEnvelope({4, 4}, {1, 6}, false, end);
        EXPECT_EQ(same.Evaluate(100.0f), 1.0f) << end;
    }
}

TEST_F(EnvelopeTest, OddTimesDoNotCrash)
{
    NQEnvelope loop = MakeEnvelope({5, 5}, {1, 2}, false, kEnvelopeLoop);
    loop.Evaluate(9.0f); // zero-length loop
    NQEnvelope unordered = MakeEnvelope({10, 0, 5}, {1, 2, 3}, false);
    for (float t : {-1.0f, 2.0f, 7.0f, 11.0f, NAN, INFINITY, -INFINITY})
        unordered.Evaluate(t);
    NQEnvelope pp = MakeEnvelope({0, 10}, {1, 2}, true, kEnvelopePingPong);
    pp.Evaluate(NAN);
    SUCCEED();
}

TEST_F(EnvelopeTest, CopiesEvaluateLikeTheirSource)
{
    NQEnvelope src = MakeEnvelope({0, 2, 5, 9}, {1, -3, 4, 0}, false, kEnvelopeLoop);
    src.SetTimeOffset(0.5f);
    src.Evaluate(3.3f);
    NQEnvelope copy(src);
    EXPECT_EQ(copy.LastTime(), 3.3f);
    EXPECT_EQ(copy.Output()[0], src.Output()[0]); // cached output copied
    NQEnvelope assigned(4, 0, 0, 0);
    assigned = src;
    for (float t : {0.0f, 1.7f, 4.4f, 12.0f, 30.5f}) {
        float expected = src.Evaluate(t);
        EXPECT_EQ(copy.Evaluate(t), expected);
        EXPECT_EQ(assigned.Evaluate(t), expected);
    }
    EXPECT_EQ(assigned.ChannelCount(), 1);
}

TEST_F(EnvelopeTest, MinMaxAndKeyQueries)
{
    NQEnvelope env(2, -1.0f, 1.0f, 1.0f);
    std::vector<EnvelopeKey> keys(3);
    keys[0].time = 0;
    keys[1].time = 4;
    keys[2].time = 10;
    float values[] = {5, 0, -2, 7, 3, 1};
    env.SetKeys(keys, values);
    EXPECT_EQ(env.GetMinValue(0), -2.0f);
    EXPECT_EQ(env.GetMaxValue(0), 5.0f);
    EXPECT_EQ(env.GetMaxValue(1), 7.0f);
    EXPECT_EQ(env.GetMinValue(2), -1.0f);
    EXPECT_EQ(env.GetMaxValue(-1), 1.0f);

    const EnvelopeKey* k = env.Keys().data();
    EXPECT_EQ(env.KeyAtOrAfter(3), &k[1]);
    EXPECT_EQ(env.KeyAtOrAfter(11), nullptr);
    EXPECT_EQ(env.KeyAtOrBefore(3), &k[0]);
    EXPECT_EQ(env.KeyAtOrBefore(-1), nullptr);
    // With ascending times the key at or before t1 is the first key whenever
    // that one is not later than t1, so a window that starts after the first
    // key finds nothing.
    struct {
        float t0, t1;
        const EnvelopeKey* key;
    } windows[] = {
        {3, 5, nullptr}, {5, 9, nullptr}, {-2, 0, &k[0]}, {0, 10, &k[0]}, {11, 12, nullptr}, {-5, -1, nullptr},
    };
    for (const auto& w : windows)
        EXPECT_EQ(env.KeyInWindow(w.t0, w.t1), w.key) << w.t0 << ".." << w.t1;
}

// ---- reading ----

TEST_F(EnvelopeTest, ReadsDren)
{
    NQEnvelope env(1, 0, 0, 1);
    ASSERT_EQ(ReadText(env, "DREN\r\n2\n3\n-1.5\n9.5\n2\n"
                            "1 10 99\n0 0 0 0 0\n"
                            "3 30\n5 1 0.5 0.5 0.5\n"
                            "\n10\n"
                            "end 3\n"),
              1);
    EXPECT_EQ(env.ChannelCount(), 2);
    ASSERT_EQ(env.Keys().size(), 3u);
    EXPECT_EQ(env.MinimumValue(), -1.5f);
    EXPECT_EQ(env.MaximumValue(), 9.5f);
    EXPECT_EQ(env.TimeOffset(), 2.0f);
    EXPECT_EQ(env.EndBehaviour(), kEnvelopePingPong);
    EXPECT_EQ(env.Keys()[0].spline, 1);
    EXPECT_EQ(env.Keys()[1].spline, 0);
    EXPECT_EQ(env.Keys()[1].tension, 0.5f);
    // The third key line supplies only the time: the rest carries over.
    EXPECT_EQ(env.Keys()[2].time, 10.0f);
    EXPECT_EQ(env.Keys()[2].spline, 0);
    EXPECT_EQ(env.Keys()[2].bias, 0.5f);
    EXPECT_EQ(env.KeyValues(0)[1], 10.0f);
    EXPECT_EQ(env.KeyValues(1)[0], 3.0f);
    EXPECT_EQ(env.KeyValues(2)[0], 0.0f); // empty value line
    // Offset 2: t = 3 evaluates the keys at time 5, the second key.
    EXPECT_FLOAT_EQ(env.Evaluate(3.0f), 3.0f);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(EnvelopeTest, DrenEndLineChoosesBehaviour)
{
    struct {
        const char* endLine;
        int end;
    } cases[] = {{"x 1\n", 1}, {"x 2\n", 2}, {"x 3\n", 3}, {"x 4\n", 0}, {"x\n", 0}, {"", 0}, {"x -1\n", 0}};
    for (const auto& c : cases) {
        NQEnvelope env(1, 0, 0, 1);
        ASSERT_EQ(ReadText(env, std::string("DREN\n1\n1\n0\n1\n0\n5\n0 0 0 0 0\n") + c.endLine), 1);
        EXPECT_EQ(env.EndBehaviour(), c.end) << c.endLine;
    }
}

TEST_F(EnvelopeTest, ReadsLightWaveVersions)
{
    NQEnvelope v1(1, 5, 5, 1);
    ASSERT_EQ(ReadText(v1, "LWEN\n1\n1\n3\n2\n0 1 0 0 0\n\n4.5\n2 0 0 0 0\n"), 1);
    // The blank value line skips the second key without reading a key line.
    ASSERT_EQ(v1.Keys().size(), 2u);
    EXPECT_EQ(v1.KeyValues(1)[0], 4.5f);
    EXPECT_EQ(v1.Keys()[0].spline, 0);
    EXPECT_EQ(v1.Keys()[1].time, 2.0f);
    EXPECT_EQ(v1.MinimumValue(), 0.0f);
    EXPECT_EQ(v1.MaximumValue(), 0.0f);

    NQEnvelope v2(1, 0, 0, 1);
    ASSERT_EQ(ReadText(v2, "LWMO\n2\n3\n2\n1.5 0 0 0 0 0\n2.5 4 1 0 0 0\n"), 1);
    ASSERT_EQ(v2.Keys().size(), 2u);
    EXPECT_EQ(v2.ChannelCount(), 3);
    EXPECT_EQ(v2.KeyValues(1)[0], 2.5f);
    EXPECT_EQ(v2.KeyValues(1)[1], 0.0f);
    EXPECT_EQ(v2.Keys()[1].spline, 0);
    EXPECT_FLOAT_EQ(v2.Evaluate(2.0f), 2.0f);

    // A version-2 key line that supplies nothing keeps every field of the
    // previous one, its value included.
    NQEnvelope carried(1, 0, 0, 1);
    ASSERT_EQ(ReadText(carried, "LWEN\n2\n1\n2\n1.5 3 1 0.25 0 0\nx\n"), 1);
    ASSERT_EQ(carried.Keys().size(), 2u);
    EXPECT_EQ(carried.KeyValues(1)[0], 1.5f);
    EXPECT_EQ(carried.Keys()[1].time, 3.0f);
    EXPECT_EQ(carried.Keys()[1].spline, 0);
    EXPECT_EQ(carried.Keys()[1].tension, 0.25f);

    NQEnvelope v9(1, 0, 0, 1);
    EXPECT_EQ(ReadText(v9, "LWEN\n9\n1\n4\n"), 1);
    EXPECT_TRUE(v9.Keys().empty());
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(EnvelopeTest, ReadsTheKeysAShortFileHolds)
{
    // A file that ends early or claims more keys than it has keeps what it
    // holds; a key whose key line is missing takes the previous key's fields.
    struct {
        const char* name;
        const char* text;
        size_t keys;
        float lastKeyTime, lastKeyValue;
    } cases[] = {
        {"ends after one of three keys", "DREN\n1\n3\n0\n9\n0\n1\n4 1 0 0 0\n", 1, 4, 1},
        {"last key line missing", "DREN\n1\n3\n0\n9\n0\n1\n4 1 0 0 0\n6\n", 2, 4, 6},
        {"key count far above the keys", "DREN\n1\n2000000000\n0\n9\n0\n1\n4 1 0 0 0\n2\n7\n", 2, 7, 2},
        {"negative key count", "DREN\n1\n-1\n0\n9\n0\n1\n4 1 0 0 0\n", 0, 0, 0},
        {"ends in the header", "DREN\n1\n", 0, 0, 0},
        {"LightWave version 1 short", "LWEN\n1\n1\n5\n3\n4 0 0 0 0\n8\n", 2, 4, 8},
        {"LightWave version 2 short", "LWMO\n2\n1\n9\n3 4 0 0 0 0\n5 6\n", 2, 6, 5},
    };
    for (const auto& c : cases) {
        NQEnvelope env(1, 0, 0, 1);
        ASSERT_EQ(ReadText(env, c.text), 1) << c.name;
        ASSERT_EQ(env.Keys().size(), c.keys) << c.name;
        if (c.keys > 0) {
            EXPECT_EQ(env.Keys().back().time, c.lastKeyTime) << c.name;
            EXPECT_EQ(env.KeyValues(c.keys - 1)[0], c.lastKeyValue) << c.name;
            EXPECT_EQ(env.Evaluate(100.0f), env.Output()[0]) << c.name;
        }
    }
    EXPECT_TRUE(log.lines.empty());

    // Header lines that are missing or hold no number keep the envelope's own
    // channel count, minimum, maximum and time offset.
    NQEnvelope kept(2, -1.0f, 5.0f, 1.0f);
    kept.SetTimeOffset(3.0f);
    ASSERT_EQ(ReadText(kept, "DREN\nabc\n1\nx\n"), 1);
    EXPECT_EQ(kept.ChannelCount(), 2);
    EXPECT_EQ(kept.MinimumValue(), -1.0f);
    EXPECT_EQ(kept.MaximumValue(), 5.0f);
    EXPECT_EQ(kept.TimeOffset(), 3.0f);
    EXPECT_TRUE(kept.Keys().empty());
}

TEST_F(EnvelopeTest, RefusesUnknownFormatsAndUnusableChannelCounts)
{
    const char* refused[] = {
        "",
        "NOPE\n1\n",
        "DRENALINE\n1\n0\n0\n0\n0\n",
        "DREN\n0\n1\n0\n0\n0\n1\n0 0 0 0 0\n",
        "DREN\n-3\n1\n0\n0\n0\n1\n0 0 0 0 0\n",
        "DREN\n513\n1\n0\n0\n0\n1\n0 0 0 0 0\n",
        "DREN\n2000000000\n1\n0\n0\n0\n1\n0 0 0 0 0\n",
        "LWMO\n1\n999999\n1\n",
        "LWEN\n2\n0\n1\n1 0 0 0 0 0\n",
    };
    for (const char* text : refused) {
        NQEnvelope env(1, 0.5f, 1, 1);
        log.lines.clear();
        EXPECT_EQ(ReadText(env, text), 0) << text;
        EXPECT_TRUE(env.Keys().empty()) << text;
        EXPECT_EQ(log.lines.size(), 1u) << text;
        EXPECT_EQ(env.Evaluate(1.0f), 0.5f) << text;
    }
    NQEnvelope env(1, 0, 0, 1);
    EXPECT_EQ(env.Read(nullptr), 0);
}

TEST_F(EnvelopeTest, ReadsAsManyChannelsAsALineCanHold)
{
    std::string values;
    for (int c = 0; c < 512; ++c)
        values += std::string(c ? " " : "") + char('0' + c % 10); // 1023 characters
    NQEnvelope env(1, 0, 0, 1);
    ASSERT_EQ(ReadText(env, "DREN\n512\n1\n0\n1\n0\n" + values + "\n0 0 0 0 0\n"), 1);
    EXPECT_EQ(env.ChannelCount(), 512);
    EXPECT_EQ(env.KeyValues(0)[511], 1.0f);
    env.Evaluate(0.0f);
    EXPECT_EQ(env.Output()[511], 1.0f);
}

TEST_F(EnvelopeTest, LongerLinesContinueAsTheNextLine)
{
    // The value line runs past 1023 characters: its tail is read as the key
    // line, and the keys after it follow on.
    std::string overLong = "5" + std::string(1022, ' ') + "3 1 0 0 0";
    NQEnvelope env(1, 0, 0, 1);
    ASSERT_EQ(ReadText(env, "DREN\n1\n2\n0\n1\n0\n" + overLong + "\n9\n4 0 0 0 0\n"), 1);
    ASSERT_EQ(env.Keys().size(), 2u);
    EXPECT_EQ(env.KeyValues(0)[0], 5.0f);
    EXPECT_EQ(env.Keys()[0].time, 3.0f);
    EXPECT_EQ(env.Keys()[0].spline, 0);
    EXPECT_EQ(env.KeyValues(1)[0], 9.0f);
    EXPECT_EQ(env.Keys()[1].time, 4.0f);
}

TEST_F(EnvelopeTest, OnlyLinearFlagOneMakesAStraightSpan)
{
    struct {
        const char* flag;
        int spline;
    } cases[] = {{"0", 1}, {"1", 0}, {"2", 1}, {"-1", 1}, {"7", 1}};
    for (const auto& c : cases) {
        // Three keys so the middle span is curved when it is a spline.
        std::string key = std::string(" ") + c.flag + " 0 0 0\n";
        NQEnvelope dren(1, 0, 0, 1);
        ASSERT_EQ(ReadText(dren, "DREN\n1\n3\n0\n1\n0\n0\n0" + key + "1\n1" + key + "5\n2" + key), 1);
        NQEnvelope lw(1, 0, 0, 1);
        ASSERT_EQ(ReadText(lw, "LWEN\n2\n1\n3\n0 0" + key + "1 1" + key + "5 2" + key), 1);
        NQEnvelope ref = MakeEnvelope({0, 1, 2}, {0, 1, 5}, c.spline == 0);
        for (NQEnvelope* env : {&dren, &lw}) {
            ASSERT_EQ(env->Keys().size(), 3u) << c.flag;
            EXPECT_EQ(env->Keys()[1].spline, c.spline) << c.flag;
            EXPECT_FLOAT_EQ(env->Evaluate(0.5f), ref.Evaluate(0.5f)) << c.flag;
        }
    }
    EXPECT_NE(MakeEnvelope({0, 1, 2}, {0, 1, 5}, false).Evaluate(0.5f), 0.5f); // the spline does curve
}

TEST_F(EnvelopeTest, LineOfExactlyTheLimitIsAccepted)
{
    std::string values = "2" + std::string(1022, ' '); // 1023 characters
    NQEnvelope env(1, 0, 0, 1);
    ASSERT_EQ(ReadText(env, "DREN\n1\n1\n0\n1\n0\n" + values + "\r\n0 0 0 0 0\n"), 1);
    EXPECT_EQ(env.KeyValues(0)[0], 2.0f);
}

TEST_F(EnvelopeTest, ReadReplacesAnEarlierEnvelope)
{
    NQEnvelope env = MakeEnvelope({0, 1, 2}, {1, 2, 3}, true);
    ASSERT_EQ(ReadText(env, "DREN\n1\n1\n0\n1\n0\n4\n0 0 0 0 0\n"), 1);
    ASSERT_EQ(env.Keys().size(), 1u);
    EXPECT_EQ(env.Evaluate(0.0f), 4.0f);
    EXPECT_EQ(ReadText(env, "junk\n"), 0);
    EXPECT_TRUE(env.Keys().empty());
}

} // namespace
