/*
 * Bins each interval by whole microseconds, keeping per-bin counts and sums that Quantile walks in
 * bin order.
 */
#include "IntervalStats.h"

#include <bit>
#include <cmath>

int TIntervalStats::BinOf(double Milliseconds)
{
    const double Micro = std::floor(Milliseconds * 1000.0);
    // NaN and negative intervals land in bin 0; 2^41 us and above share the last bin.
    if (!(Micro >= 0))
        return 0;
    if (Micro >= 0x1p41)
        return BinCount - 1;
    const auto Us = static_cast<std::uint64_t>(Micro);
    if (Us < LinearBins)
        return static_cast<int>(Us);
    // The leading bit picks the doubling, the seven bits after it the bin within it.
    const int Top = std::bit_width(Us) - 1;
    // For 300 us: Top is 8, (300 >> 1) & 127 is 22, so the bin is 256 + 22 = 278.
    const auto Within = static_cast<int>((Us >> (Top - 7)) & (BinsPerDoubling - 1));
    return LinearBins + (Top - 8) * BinsPerDoubling + Within;
}

void TIntervalStats::Add(double Milliseconds)
{
    const int Bin = BinOf(Milliseconds);
    ++Counts_[Bin];
    Sums_[Bin] += Milliseconds;
    ++Count_;
}

std::optional<double> TIntervalStats::Quantile(double Fraction) const
{
    if (Count_ == 0)
        return std::nullopt;
    auto Rank = static_cast<std::int64_t>(std::ceil(Fraction * static_cast<double>(Count_)));
    // With 10 values and Fraction 0.5 the rank is 5; a Fraction of 0 still asks for rank 1.
    Rank = Rank < 1 ? 1 : (Rank > Count_ ? Count_ : Rank);
    std::int64_t Seen = 0;
    for (int Bin = 0; Bin < BinCount; ++Bin) {
        Seen += Counts_[Bin];
        if (Seen >= Rank)
            return Sums_[Bin] / static_cast<double>(Counts_[Bin]);
    }
    return std::nullopt;
}
