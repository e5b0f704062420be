// The highlight's lobe for Phong and Blinn-Phong.
#include "render/highlight_lobe.hpp"

#include <algorithm>
#include <cmath>

namespace lobe {

namespace {

// Midpoints of this many equal steps over 0 to rightAngle: enough that the sum's error is far below the
// difference between neighbouring exponents even for narrow lobes.
constexpr int differenceSteps = 4096;

double cosinePower(double angle, double exponent) {
    return std::pow(std::max(std::cos(angle), 0.0), exponent);
}

} // namespace

double halfVectorAngle(double angleRV) {
    return angleRV / 2.0;
}

double phongLobe(double angleRV, double exponent) {
    return cosinePower(angleRV, exponent);
}

double blinnPhongLobe(double angleRV, double exponent) {
    return cosinePower(halfVectorAngle(angleRV), exponent);
}

std::vector<LobePoint> lobeCurves(double phongExponent, double blinnPhongExponent, int points) {
    points = std::max(points, 2);
    std::vector<LobePoint> curves;
    curves.reserve(static_cast<std::size_t>(points));
    for (int i = 0; i < points; ++i) {
        const double angle = rightAngle * i / (points - 1);
        curves.push_back({angle, phongLobe(angle, phongExponent), blinnPhongLobe(angle, blinnPhongExponent)});
    }
    return curves;
}

double lobeDifference(double phongExponent, double blinnPhongExponent) {
    double sum = 0.0;
    for (int i = 0; i < differenceSteps; ++i) {
        const double angle = rightAngle * (i + 0.5) / differenceSteps;
        const double d = phongLobe(angle, phongExponent) - blinnPhongLobe(angle, blinnPhongExponent);
        sum += d * d;
    }
    return std::sqrt(sum / differenceSteps);
}

double matchingBlinnPhongExponent(double phongExponent) {
    // Golden-section search: the difference falls and then rises as the Blinn-Phong lobe narrows past
    // Phong's. Near the peak cos(a / 2)^(4s) is about cos(a)^s, so the minimum lies well inside the bracket.
    const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
    double low = 1.0;
    double high = 8.0 * std::max(phongExponent, 1.0) + 8.0;
    double a = high - ratio * (high - low);
    double b = low + ratio * (high - low);
    double fa = lobeDifference(phongExponent, a);
    double fb = lobeDifference(phongExponent, b);
    while (high - low > 1e-6 * high) {
        if (fa < fb) {
            high = b;
            b = a;
            fb = fa;
            a = high - ratio * (high - low);
            fa = lobeDifference(phongExponent, a);
        } else {
            low = a;
            a = b;
            fa = fb;
            b = low + ratio * (high - low);
            fb = lobeDifference(phongExponent, b);
        }
    }
    return (low + high) / 2.0;
}

} // namespace lobe
