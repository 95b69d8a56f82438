// The chat filter on 1 KiB of chat text.
//
// BM_ChatFilter1KiB/<words>: ChatFilter::Filter of 1 KiB of chat-like text
// (a masked word about every 60 characters, upper and lower case, allowed
// words that start with a masked one) with a list of <words> masked and
// <words>/4 allowed words, beside a plain filter over a hash map of every
// word prefix doing the same walk. Every iteration times a batch of each in
// process CPU time, alternating which side goes first, and checks that both
// give the same text. Reported: the medians per filtered KiB and
// ratio = plain time / trie time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "nq/kernel/raylib.h"
#include "nq/kernel/nqmalloc.h"
#include "quorvath3/chatfilter.h"

namespace {

constexpr size_t kTextBytes = 1024;
constexpr int kBatch = 50;

double ProcessSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string Word(std::mt19937& rng, size_t length)
{
    std::string w;
    for (size_t i = 0; i < length; ++i)
        w.push_back(static_cast<char>('a' + rng() % 26));
    return w;
}

struct Lists {
    std::vector<std::string> masked;
    std::vector<std::string> allowed;
};

Lists MakeLists(int count)
{
    std::mt19937 rng(11);
    Lists lists;
    for (int i = 0; i < count; ++i)
        lists.masked.push_back(Word(rng, 3 + rng() % 6));
    for (int i = 0; i < count / 4; ++i)
        lists.allowed.push_back(lists.masked[rng() % lists.masked.size()] + Word(rng, 2 + rng() % 4));
    return lists;
}

std::string MakeText(const Lists& lists)
{
    std::mt19937 rng(5);
    static const char* const kFiller[] = {"the ", "ship ", "Docking ", "at ", "STATION ", "now, ", "ok ",
                                          "warp ", "gate ", "!! ", "lol ", "see ", "you "};
    std::string text;
    while (text.size() < kTextBytes) {
        if (rng() % 12 == 0) {
            const std::vector<std::string>& from = rng() % 4 == 0 ? lists.allowed : lists.masked;
            std::string w = from[rng() % from.size()];
            if (rng() % 2)
                std::transform(w.begin(), w.end(), w.begin(), [](char c) { return static_cast<char>(c - 32); });
            text += w + " ";
        } else {
            text += kFiller[rng() % 13];
        }
    }
    text.resize(kTextBytes);
    return text;
}

// The same walk over a map of every prefix of every word to its mark.
class PlainFilter {
public:
    explicit PlainFilter(const Lists& lists)
    {
        Add(lists.masked, ChatFilter::kMasked);
        Add(lists.allowed, ChatFilter::kAllowed);
    }
    std::string Filter(const std::string& text) const
    {
        std::string out = text;
        size_t p = 0;
        while (p < out.size()) {
            std::string key;
            size_t length = 0, walked = 0;
            for (size_t i = p; i < out.size(); ++i) {
                char c = out[i];
                key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
                auto it = prefixes_.find(key);
                if (it == prefixes_.end())
                    break;
                walked = key.size();
                if (it->second != ChatFilter::kNoWord)
                    length = it->second == ChatFilter::kMasked ? walked : 0;
            }
            if (length == 0) {
                ++p;
                continue;
            }
            out.replace(p, length, length, '*');
            p += walked;
        }
        return out;
    }

private:
    void Add(const std::vector<std::string>& words, uint8_t mark)
    {
        for (const std::string& w : words) {
            for (size_t n = 1; n < w.size(); ++n)
                prefixes_.emplace(w.substr(0, n), ChatFilter::kNoWord);
            prefixes_[w] = mark;
        }
    }
    std::unordered_map<std::string, uint8_t> prefixes_;
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_ChatFilter1KiB(benchmark::State& state)
{
    const Lists lists = MakeLists(static_cast<int>(state.range(0)));
    ChatFilter::Release();
    for (const std::string& w : lists.masked)
        ChatFilter::AddWord(w.c_str(), ChatFilter::kMasked);
    for (const std::string& w : lists.allowed)
        ChatFilter::AddWord(w.c_str(), ChatFilter::kAllowed);
    // An empty list read marks the filter loaded, so no list file is looked for.
    RaylibFile* empty = rlOpenMemory(NQMalloc(1), 0);
    ChatFilter::LoadList(empty, ChatFilter::kMasked);
    rlfclose(empty);
    const PlainFilter plain(lists);
    const std::string text = MakeText(lists);
    std::vector<double> trieTimes, plainTimes;
    std::string trieOut, plainOut;
    bool trieFirst = true;
    for (auto _ : state) {
        auto runTrie = [&] {
            double start = ProcessSeconds();
            for (int i = 0; i < kBatch; ++i)
                trieOut = ChatFilter::Filter(text.c_str());
            trieTimes.push_back((ProcessSeconds() - start) / kBatch);
        };
        auto runPlain = [&] {
            double start = ProcessSeconds();
            for (int i = 0; i < kBatch; ++i)
                plainOut = plain.Filter(text);
            plainTimes.push_back((ProcessSeconds() - start) / kBatch);
        };
        if (trieFirst) {
            runTrie();
            runPlain();
        } else {
            runPlain();
            runTrie();
        }
        trieFirst = !trieFirst;
        if (trieOut != plainOut) {
            state.SkipWithError("the filters disagree");
            break;
        }
        benchmark::DoNotOptimize(trieOut.data());
    }
    if (trieOut == text)
        state.SkipWithError("the text has nothing to mask");
    double trie = Median(trieTimes), plainTime = Median(plainTimes);
    state.counters["trie_us_per_KiB"] = trie * 1e6;
    state.counters["plain_us_per_KiB"] = plainTime * 1e6;
    state.counters["ratio"] = trie > 0 ? plainTime / trie : 0;
    ChatFilter::Release();
}
BENCHMARK(BM_ChatFilter1KiB)->Arg(50)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
