// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// The benchmarks' one way of summing up a series: a tail is machine noise as much as
// the program's, so each run's figures are kept and the median run is what is shown.
struct Percentiles
{
    double p50 = 0, p90 = 0, p99 = 0, max = 0;
    int lost = 0;
    std::vector<double> p99s; // one per run, to show the spread
};

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline Percentiles percentiles(std::vector<double> values, int lost = 0)
{
    Percentiles p;
    p.lost = lost;
    if (values.empty())
        return p;
    std::sort(values.begin(), values.end());
    auto at = [&](double q) {
        return values[std::min(values.size() - 1, static_cast<std::size_t>(q * values.size()))];
    };
    p.p50 = at(0.50);
    p.p90 = at(0.90);
    p.p99 = at(0.99);
    p.max = values.back();
    p.p99s.push_back(p.p99);
    return p;
}

// The median run's percentiles; max and losses over all runs.
inline Percentiles combine(const std::vector<Percentiles>& runs)
{
    Percentiles c;
    auto over = [&](double Percentiles::*field) {
        std::vector<double> v;
        for (const Percentiles& r : runs)
            v.push_back(r.*field);
        return median(v);
    };
    c.p50 = over(&Percentiles::p50);
    c.p90 = over(&Percentiles::p90);
    c.p99 = over(&Percentiles::p99);
    for (const Percentiles& r : runs) {
        c.max = std::max(c.max, r.max);
        c.lost += r.lost;
        c.p99s.push_back(r.p99);
    }
    return c;
}
