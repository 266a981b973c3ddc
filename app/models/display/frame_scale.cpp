#include "models/display/frame_scale.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define FRAME_SCALE_X86 1
#include <immintrin.h>
#endif

namespace frame_scale {

namespace {

// The weights are in 1/128: a pixel times a weight pair fits the signed 16-bit sums of SSSE3's
// multiply-add, and every weight fits a signed byte.
constexpr int kOne = 128;
constexpr int kHalf = kOne / 2;
constexpr int kShift = 7;

// A large frame is shrunk in bands of shown rows, one per thread (the caller's among them), as
// many as the processor has cores up to 8: the work is bound by computing, which more cores
// share out (a 4K frame fitted into 1080p takes about twice a memcpy of the frame on one core).
constexpr int kMostBands = 8;
constexpr int kRowsPerBand = 128;

int bandCount() {
    static const int count = std::clamp(int(std::thread::hardware_concurrency()), 1, kMostBands);
    return count;
}

// Threads that each run one band of a job while the caller runs the first; one job at a time.
class BandPool {
public:
    explicit BandPool(int helpers) {
        for (int i = 0; i < helpers; ++i) _threads.emplace_back([this, i] { work(i + 1); });
    }
    ~BandPool() {
        {
            std::lock_guard lock(_mutex);
            _stop = true;
        }
        _wake.notify_all();
        for (std::thread& t : _threads) t.join();
    }
    // Runs job(0 .. bands - 1), band 0 on the calling thread, and returns when all are done.
    void run(int bands, const std::function<void(int)>& job) {
        std::lock_guard one(_runMutex);
        bands = std::min(bands, int(_threads.size()) + 1);
        {
            std::lock_guard lock(_mutex);
            _job = &job;
            _bands = bands;
            _pending = bands - 1;
            ++_generation;
        }
        _wake.notify_all();
        job(0);
        std::unique_lock lock(_mutex);
        _done.wait(lock, [this] { return _pending == 0; });
        _job = nullptr;
    }

private:
    void work(int band) {
        quint64 seen = 0;
        for (;;) {
            const std::function<void(int)>* job = nullptr;
            {
                std::unique_lock lock(_mutex);
                _wake.wait(lock, [&] { return _stop || _generation != seen; });
                if (_stop) return;
                seen = _generation;
                if (band >= _bands) continue;
                job = _job;
            }
            (*job)(band);
            {
                std::lock_guard lock(_mutex);
                --_pending;
            }
            _done.notify_one();
        }
    }

    std::mutex _runMutex;
    std::mutex _mutex;
    std::condition_variable _wake, _done;
    std::vector<std::thread> _threads;
    const std::function<void(int)>* _job = nullptr;
    int _bands = 0;
    int _pending = 0;
    quint64 _generation = 0;
    bool _stop = false;
};

BandPool& bandPool() {
    static BandPool pool(bandCount() - 1);
    return pool;
}

// The pixels that one shown pixel averages along one direction, and their weights.
struct Taps {
    int first = 0;
    std::vector<int> w;
};

// The area average of `from` pixels onto `to` (to < from): shown pixel o covers
// [o * from / to, (o + 1) * from / to), each frame pixel weighted by its overlap. Cumulative
// rounding keeps every sum at exactly kOne.
std::vector<Taps> areaTaps(int from, int to) {
    std::vector<Taps> out(static_cast<size_t>(to));
    const qint64 S = from;
    const qint64 D = to;
    auto cumulative = [S](qint64 part) { return int((2 * kOne * part + S) / (2 * S)); };
    for (int o = 0; o < to; ++o) {
        const qint64 start = qint64(o) * S;
        const qint64 end = start + S;
        Taps t;
        t.first = int(start / D);
        const int last = int((end + D - 1) / D);  // one past the last covered pixel
        for (int j = t.first; j < last; ++j) {
            const qint64 a = std::max(start, qint64(j) * D) - start;
            const qint64 b = std::min(end, qint64(j + 1) * D) - start;
            t.w.push_back(cumulative(b) - cumulative(a));
        }
        // A single weight of a whole kOne does not fit a signed byte: one part goes to a neighbour
        // (only when the footprint is barely more than one pixel).
        for (size_t i = 0; i < t.w.size() && t.w.size() > 1; ++i) {
            if (t.w[i] < kOne) continue;
            t.w[i] = kOne - 1;
            t.w[i + 1 < t.w.size() ? i + 1 : i - 1] += 1;
        }
        // Pixels of no weight at either end are not read.
        while (t.w.size() > 1 && t.w.front() == 0) {
            ++t.first;
            t.w.erase(t.w.begin());
        }
        while (t.w.size() > 1 && t.w.back() == 0) t.w.pop_back();
        out[size_t(o)] = std::move(t);
    }
    return out;
}

// How the frame reaches the shown size: each shown row the weighted sum of the frame rows it
// covers (full width), then each shown pixel that of the pixels of that row it covers.
struct Plan {
    QSize frame, shown;
    std::vector<Taps> across, down;
    int groups = 1;                      // groups of four pixels each shown pixel reads across
    std::vector<uint8_t> acrossWeights;  // per shown pixel and group: w0 w1 x4, w2 w3 x4
    int vectorColumns = 0;               // leading shown pixels whose groups lie inside the row
    // Per band: the current shown row before it is scaled across.
    std::vector<std::vector<uint32_t>> columns;

    void build(QSize f, QSize s) {
        frame = f;
        shown = s;
        across = f.width() == s.width() ? std::vector<Taps>() : areaTaps(f.width(), s.width());
        down = f.height() == s.height() ? std::vector<Taps>() : areaTaps(f.height(), s.height());
        size_t most = 1;
        for (const Taps& t : across) most = std::max(most, t.w.size());
        groups = int((most + 3) / 4);
        acrossWeights.assign(across.size() * size_t(groups) * 16, 0);
        vectorColumns = 0;
        for (size_t x = 0; x < across.size(); ++x) {
            const Taps& t = across[x];
            auto weight = [&t](size_t k) { return uint8_t(k < t.w.size() ? t.w[k] : 0); };
            for (size_t g = 0; g < size_t(groups); ++g) {
                uint8_t* w = acrossWeights.data() + (x * size_t(groups) + g) * 16;
                for (size_t c = 0; c < 4; ++c) {
                    w[2 * c] = weight(4 * g);
                    w[2 * c + 1] = weight(4 * g + 1);
                    w[8 + 2 * c] = weight(4 * g + 2);
                    w[8 + 2 * c + 1] = weight(4 * g + 3);
                }
            }
            if (t.first + 4 * groups <= f.width()) vectorColumns = int(x) + 1;
        }
        columns.assign(size_t(bandCount()), std::vector<uint32_t>(size_t(f.width())));
    }
};

bool gPortableOnly = false;

// ---- Portable steps ----

void acrossPortable(const Plan& plan, const uint8_t* in, uint8_t* out, int from) {
    for (size_t x = size_t(from); x < plan.across.size(); ++x) {
        const Taps& t = plan.across[x];
        for (int c = 0; c < 4; ++c) {
            int sum = kHalf;
            for (size_t k = 0; k < t.w.size(); ++k) sum += t.w[k] * in[(size_t(t.first) + k) * 4 + size_t(c)];
            out[x * 4 + size_t(c)] = uint8_t(sum >> kShift);
        }
    }
}

void downPortable(const uint8_t* const* rows, const std::vector<int>& w, uint8_t* out, int bytes, int from) {
    for (int i = from; i < bytes; ++i) {
        int sum = kHalf;
        for (size_t k = 0; k < w.size(); ++k) sum += w[k] * rows[k][i];
        out[i] = uint8_t(sum >> kShift);
    }
}

// ---- Vector steps ----

#ifdef FRAME_SCALE_X86
bool hasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// `ahead` (the frame rows the next shown row reads first) is fetched into the cache while this
// row is worked on, one line per two shown pixels.
struct Prefetch {
    const uint8_t* at = nullptr;
    const uint8_t* end = nullptr;
};

// The weighted sums of one shown pixel's groups: for each channel, the part of pixels 0 and 1 of
// each group, then that of pixels 2 and 3.
__attribute__((target("ssse3"))) inline __m128i acrossSum(const uint8_t* p, const __m128i* w, int groups, __m128i pairs) {
    __m128i sum = _mm_maddubs_epi16(_mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), pairs), _mm_loadu_si128(w));
    for (int g = 1; g < groups; ++g) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * g));
        sum = _mm_add_epi16(sum, _mm_maddubs_epi16(_mm_shuffle_epi8(v, pairs), _mm_loadu_si128(w + g)));
    }
    return sum;
}

__attribute__((target("ssse3"))) void acrossSsse3(const Plan& plan, const uint8_t* in, uint8_t* out, Prefetch ahead) {
    const __m128i pairs = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m128i half = _mm_set1_epi16(kHalf);
    const auto* weights = reinterpret_cast<const __m128i*>(plan.acrossWeights.data());
    const Taps* taps = plan.across.data();
    const int groups = plan.groups;
    int x = 0;
    for (; x + 2 <= plan.vectorColumns; x += 2) {
        if (ahead.at < ahead.end) {
            _mm_prefetch(reinterpret_cast<const char*>(ahead.at), _MM_HINT_T0);
            ahead.at += 64;
        }
        const __m128i a = acrossSum(in + size_t(taps[x].first) * 4, weights + size_t(x) * size_t(groups), groups, pairs);
        const __m128i b = acrossSum(in + size_t(taps[x + 1].first) * 4, weights + size_t(x + 1) * size_t(groups), groups, pairs);
        __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
        sum = _mm_srli_epi16(_mm_add_epi16(sum, half), kShift);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + size_t(x) * 4), _mm_packus_epi16(sum, sum));
    }
    acrossPortable(plan, in, out, x);
}

__attribute__((target("ssse3"))) void downSsse3(const uint8_t* const* rows, const std::vector<int>& w, uint8_t* out, int bytes) {
    const __m128i half = _mm_set1_epi16(kHalf);
    const __m128i zero = _mm_setzero_si128();
    const size_t n = w.size();
    __m128i pairWeights[8];  // at most 16 rows (the caller's limit)
    const size_t pairs = (n + 1) / 2;
    for (size_t k = 0; k < pairs; ++k)
        pairWeights[k] = _mm_set1_epi16(short(((2 * k + 1 < n ? w[2 * k + 1] : 0) << 8) | w[2 * k]));
    int i = 0;
    for (; i + 16 <= bytes; i += 16) {
        __m128i lo = _mm_setzero_si128();
        __m128i hi = _mm_setzero_si128();
        for (size_t k = 0; k < pairs; ++k) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[2 * k] + i));
            const __m128i b = 2 * k + 1 < n ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[2 * k + 1] + i)) : zero;
            lo = _mm_add_epi16(lo, _mm_maddubs_epi16(_mm_unpacklo_epi8(a, b), pairWeights[k]));
            hi = _mm_add_epi16(hi, _mm_maddubs_epi16(_mm_unpackhi_epi8(a, b), pairWeights[k]));
        }
        lo = _mm_srli_epi16(_mm_add_epi16(lo, half), kShift);
        hi = _mm_srli_epi16(_mm_add_epi16(hi, half), kShift);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
    downPortable(rows, w, out, bytes, i);
}

// The same steps 32 bytes at a time where the processor has AVX2 (the same bytes).
__attribute__((target("avx2"))) void acrossAvx2(const Plan& plan, const uint8_t* in, uint8_t* out, Prefetch ahead) {
    const __m256i pairs = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2, 6, 3, 7, 8,
                                           12, 9, 13, 10, 14, 11, 15);
    const __m256i half = _mm256_set1_epi16(kHalf);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const uint8_t* weights = plan.acrossWeights.data();
    const Taps* taps = plan.across.data();
    auto at = [&](int x) { return reinterpret_cast<const __m128i*>(in + size_t(taps[x].first) * 4); };
    int x = 0;
    for (; x + 4 <= plan.vectorColumns; x += 4) {
        if (ahead.at < ahead.end) {
            _mm_prefetch(reinterpret_cast<const char*>(ahead.at), _MM_HINT_T0);
            ahead.at += 64;
        }
        // Shown pixels x and x + 1 in one register, x + 2 and x + 3 in the other.
        __m256i a = _mm256_loadu2_m128i(at(x + 1), at(x));
        __m256i b = _mm256_loadu2_m128i(at(x + 3), at(x + 2));
        a = _mm256_maddubs_epi16(_mm256_shuffle_epi8(a, pairs), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + size_t(x) * 16)));
        b = _mm256_maddubs_epi16(_mm256_shuffle_epi8(b, pairs),
                                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + size_t(x + 2) * 16)));
        __m256i sum = _mm256_add_epi16(_mm256_unpacklo_epi64(a, b), _mm256_unpackhi_epi64(a, b));
        sum = _mm256_srli_epi16(_mm256_add_epi16(sum, half), kShift);
        // Lanes hold x, x + 2 and x + 1, x + 3: put them in order.
        const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(sum, sum), order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(x) * 4), _mm256_castsi256_si128(packed));
    }
    acrossPortable(plan, in, out, x);
}

__attribute__((target("avx2"))) void downAvx2(const uint8_t* const* rows, const std::vector<int>& w, uint8_t* out, int bytes) {
    const __m256i half = _mm256_set1_epi16(kHalf);
    const __m256i zero = _mm256_setzero_si256();
    const size_t n = w.size();
    __m256i pairWeights[8];  // at most 16 rows (the caller's limit)
    const size_t pairs = (n + 1) / 2;
    for (size_t k = 0; k < pairs; ++k)
        pairWeights[k] = _mm256_set1_epi16(short(((2 * k + 1 < n ? w[2 * k + 1] : 0) << 8) | w[2 * k]));
    int i = 0;
    for (; i + 32 <= bytes; i += 32) {
        __m256i lo = zero;
        __m256i hi = zero;
        for (size_t k = 0; k < pairs; ++k) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[2 * k] + i));
            const __m256i b = 2 * k + 1 < n ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[2 * k + 1] + i)) : zero;
            lo = _mm256_add_epi16(lo, _mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, b), pairWeights[k]));
            hi = _mm256_add_epi16(hi, _mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, b), pairWeights[k]));
        }
        lo = _mm256_srli_epi16(_mm256_add_epi16(lo, half), kShift);
        hi = _mm256_srli_epi16(_mm256_add_epi16(hi, half), kShift);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(lo, hi));
    }
    downPortable(rows, w, out, bytes, i);
}
#endif

// The widest vector steps this processor runs.
enum class Vector { portable, ssse3, avx2 };
Vector vectorLevel() {
#ifdef FRAME_SCALE_X86
    if (gPortableOnly) return Vector::portable;
    if (hasAvx2()) return Vector::avx2;
    if (hasSsse3()) return Vector::ssse3;
#endif
    return Vector::portable;
}

// Shown rows [from, to) of a frame.
void shrinkRows(const Plan& plan, const uchar* src, qsizetype stride, uchar* dst, qsizetype dstStride, int from, int to,
                uint8_t* column, Vector vec) {
    const QSize frame = plan.frame;
    const QSize shown = plan.shown;
    const int frameBytes = frame.width() * 4;
    const int shownBytes = shown.width() * 4;
    auto row = [&](int y) { return reinterpret_cast<const uint8_t*>(src + qsizetype(y) * stride); };
    std::vector<const uint8_t*> rows;
    for (int y = from; y < to; ++y) {
        auto* out = reinterpret_cast<uint8_t*>(dst + qsizetype(y) * dstStride);
        // The frame row (or the sum of frame rows) this shown row is made from.
        const uint8_t* line;
        int lastRow = y;
        if (plan.down.empty()) {
            line = row(y);
        } else {
            const Taps& t = plan.down[size_t(y)];
            lastRow = t.first + int(t.w.size()) - 1;
            if (t.w.size() == 1) {
                line = row(t.first);
            } else {
                rows.clear();
                for (size_t k = 0; k < t.w.size(); ++k) rows.push_back(row(t.first + int(k)));
#ifdef FRAME_SCALE_X86
                if (vec == Vector::avx2 && t.w.size() <= 16) downAvx2(rows.data(), t.w, column, frameBytes);
                else if (vec == Vector::ssse3 && t.w.size() <= 16) downSsse3(rows.data(), t.w, column, frameBytes);
                else
#endif
                    downPortable(rows.data(), t.w, column, frameBytes, 0);
                line = column;
            }
        }
        if (plan.across.empty()) {
            std::memcpy(out, line, size_t(shownBytes));
            continue;
        }
#ifdef FRAME_SCALE_X86
        if (vec != Vector::portable) {
            // The rows of the next shown row not read yet.
            Prefetch ahead;
            if (y + 1 < to && lastRow + 1 < frame.height()) {
                const int next = plan.down.empty() ? y + 1 : plan.down[size_t(y + 1)].first;
                const int nextLast = plan.down.empty() ? y + 1 : next + int(plan.down[size_t(y + 1)].w.size()) - 1;
                const int from = std::max(next, lastRow + 1);
                if (nextLast >= from) {
                    ahead.at = row(from);
                    ahead.end = row(from) + (qsizetype(nextLast - from) * stride + frameBytes);
                }
            }
            if (vec == Vector::avx2 && plan.groups == 1) acrossAvx2(plan, line, out, ahead);
            else acrossSsse3(plan, line, out, ahead);
            continue;
        }
#endif
        acrossPortable(plan, line, out, 0);
    }
}

void shrink(const uchar* src, QSize frame, qsizetype stride, uchar* dst, qsizetype dstStride, QSize shown) {
    thread_local Plan ownPlan;
    Plan& plan = ownPlan;  // by reference into the bands (a band's own thread has another)
    if (plan.frame != frame || plan.shown != shown) plan.build(frame, shown);
    const Vector vec = vectorLevel();
    const int bands = std::clamp(shown.height() / kRowsPerBand, 1, bandCount());
    auto band = [&plan, &shown, bands, src, stride, dst, dstStride, vec](int i) {
        const int from = int(qint64(shown.height()) * i / bands);
        const int to = int(qint64(shown.height()) * (i + 1) / bands);
        shrinkRows(plan, src, stride, dst, dstStride, from, to, reinterpret_cast<uint8_t*>(plan.columns[size_t(i)].data()), vec);
    };
    if (bands == 1) return band(0);
    bandPool().run(bands, band);
}

}  // namespace

QSize shownSize(QSize frame, double scale) {
    if (!(scale > 0 && scale < 1)) return frame;
    return QSize(std::max(1, int(std::lround(frame.width() * scale))), std::max(1, int(std::lround(frame.height() * scale))));
}

bool writeFrame(const uchar* src, QSize frame, qsizetype srcStride, QImage& dst, QRect to) {
    if (!src || frame.isEmpty() || to.isEmpty() || dst.depth() != 32 || !dst.rect().contains(to) ||
        to.width() > frame.width() || to.height() > frame.height() || srcStride < qsizetype(frame.width()) * 4)
        return false;
    const qsizetype dstStride = dst.bytesPerLine();
    uchar* out = dst.bits() + qsizetype(to.y()) * dstStride + qsizetype(to.x()) * 4;
    if (to.size() == frame) {
        const qsizetype rowBytes = qsizetype(frame.width()) * 4;
        if (rowBytes == dstStride && rowBytes == srcStride) {
            std::memcpy(out, src, size_t(rowBytes) * size_t(frame.height()));
        } else {
            for (int y = 0; y < frame.height(); ++y) std::memcpy(out + y * dstStride, src + y * srcStride, size_t(rowBytes));
        }
        return true;
    }
    shrink(src, frame, srcStride, out, dstStride, to.size());
    return true;
}

void setPortableOnly(bool portableOnly) { gPortableOnly = portableOnly; }

}  // namespace frame_scale
