#pragma once

#include <array>
#include <cstdint>
#include <optional>

// Quantiles of a stream of intervals in constant memory and constant time per question, however
// long the run: a fixed log-linear histogram. Values are binned by microseconds, exactly below
// 256 us and then with 128 bins per doubling (a bin is under 0.8 % wide); each bin keeps the sum
// of its values, so a quantile answers with the mean of its bin, exact when the bin's values are.
class TIntervalStats
{
public:
    void Add(double Milliseconds);
    std::int64_t Count() const { return Count_; }
    // Nearest-rank quantile, Fraction in (0, 1]; nothing before the first value.
    std::optional<double> Quantile(double Fraction) const;

private:
    static constexpr int LinearBins = 256;
    static constexpr int BinsPerDoubling = 128;
    static constexpr int Doublings = 33; // up to 2^41 us, about 25 days
    static constexpr int BinCount = LinearBins + Doublings * BinsPerDoubling;

    static int BinOf(double Milliseconds);

    std::array<std::int64_t, BinCount> Counts_{};
    std::array<double, BinCount> Sums_{};
    std::int64_t Count_ = 0;
};
