// The data behind the highlight's lobe plot: the two curves against the angle between R and V, checked with
// real vectors in the plane of incidence through the lighting equations, and the Blinn-Phong exponent that
// matches Phong's lobe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "render/highlight_lobe.hpp"
#include "render/pixel_equations.hpp"
#include "tests/support/case_label.hpp"

namespace {

constexpr double degrees = 3.14159265358979323846 / 180.0;

// The surface z = 0 lit from incidence degrees off its normal, seen from a viewer turned angleRV degrees
// from the light's mirror direction, toward and past the normal, in the plane of incidence.
struct PlaneOfIncidence {
    pixel::D3 n, l, v;
};

PlaneOfIncidence planeOfIncidence(double incidence, double angleRV) {
    const double viewAngle = (incidence - angleRV) * degrees;
    return {{0.0, 0.0, 1.0},
            {-std::sin(incidence * degrees), 0.0, std::cos(incidence * degrees)},
            {std::sin(viewAngle), 0.0, std::cos(viewAngle)}};
}

double angleBetween(const pixel::D3& a, const pixel::D3& b) {
    return std::acos(std::clamp(raycast::dot(a, b), -1.0, 1.0));
}

TEST(HighlightLobe, CurvesAtExponent32AreTheEquationsFactorsAndCosineTo32OfTheirAngles) {
    for (double incidence : {20.0, 55.0}) {
        for (double angleRV : {0.0, 3.0, 8.0, 15.0, 30.0, 45.0, 70.0}) {
            SCOPED_TRACE("incidence " + std::to_string(incidence) + ", R to V " + std::to_string(angleRV));
            const PlaneOfIncidence p = planeOfIncidence(incidence, angleRV);
            const pixel::D3 r = pixel::reflection(p.n, p.l);
            const pixel::D3 h = raycast::normalised(raycast::add(p.l, p.v));
            // acos loses half the digits near 0.
            ASSERT_NEAR(angleBetween(r, p.v), angleRV * degrees, 1e-7);
            // The half-angle relation: H lies half the angle between R and V from N.
            EXPECT_NEAR(angleBetween(p.n, h), lobe::halfVectorAngle(angleRV * degrees), 1e-7);

            const double phong = lobe::phongLobe(angleRV * degrees, 32.0);
            const double blinnPhong = lobe::blinnPhongLobe(angleRV * degrees, 32.0);
            EXPECT_NEAR(phong, std::pow(std::cos(angleBetween(r, p.v)), 32.0), 1e-12);
            EXPECT_NEAR(blinnPhong, std::pow(std::cos(angleBetween(p.n, h)), 32.0), 1e-12);
            EXPECT_NEAR(phong, pixel::phongFactor(p.n, p.l, p.v, 32.0), 1e-12);
            EXPECT_NEAR(blinnPhong, pixel::blinnPhongFactor(p.n, p.l, p.v, 32.0), 1e-12);
        }
    }
}

TEST(HighlightLobe, ThePlottedCurvesRunFromTheMirrorDirectionToARightAngle) {
    // The page's plot: both at the tuned exponent, and the split's halves at their own; every half degree.
    const struct {
        double phongExponent, blinnPhongExponent;
        int points;
    } plots[] = {{32.0, 32.0, 181}, {32.0, 128.0, 91}};
    for (const auto& plot : plots) {
        SCOPED_TRACE("Phong " + std::to_string(plot.phongExponent) + ", Blinn-Phong " +
                     std::to_string(plot.blinnPhongExponent));
        const std::vector<lobe::LobePoint> curves =
            lobe::lobeCurves(plot.phongExponent, plot.blinnPhongExponent, plot.points);
        ASSERT_EQ(curves.size(), static_cast<std::size_t>(plot.points));
        EXPECT_EQ(curves.front().angle, 0.0);
        EXPECT_EQ(curves.front().phong, 1.0);
        EXPECT_EQ(curves.front().blinnPhong, 1.0);
        EXPECT_NEAR(curves.back().angle, lobe::rightAngle, 1e-15);
        EXPECT_NEAR(curves.back().phong, 0.0, 1e-15);
        for (std::size_t i = 0; i < curves.size(); ++i) {
            const lobe::LobePoint& point = curves[i];
            EXPECT_NEAR(point.angle, lobe::rightAngle * i / (curves.size() - 1), 1e-15);
            // Each curve at its own exponent.
            EXPECT_NEAR(point.phong, std::pow(std::cos(point.angle), plot.phongExponent), 1e-12);
            EXPECT_NEAR(point.blinnPhong, std::pow(std::cos(point.angle / 2.0), plot.blinnPhongExponent),
                        1e-12);
        }
    }
    // At the same exponent Blinn-Phong's lobe is the wider one at every angle off the peak.
    for (const lobe::LobePoint& point : lobe::lobeCurves(32.0, 32.0, 19)) {
        if (point.angle > 0.0) {
            EXPECT_GT(point.blinnPhong, point.phong) << point.angle;
        }
    }
}

struct MatchCase {
    const char* label;
    double phongExponent;
    double lowestRatio, highestRatio; // of the matching exponent to Phong's
};

void PrintTo(const MatchCase& c, std::ostream* out) {
    *out << c.label;
}

class MatchingExponent : public testing::TestWithParam<MatchCase> {};

const MatchCase matchCases[] = {
    {"Exponent8", 8.0, 3.0, 4.5},
    {"Exponent32", 32.0, 3.5, 4.5},
    {"Exponent128", 128.0, 3.8, 4.2},
};

TEST_P(MatchingExponent, IsAboutFourTimesPhongsAndEveryNeighbourDiffersMore) {
    const MatchCase& c = GetParam();
    const double match = lobe::matchingBlinnPhongExponent(c.phongExponent);
    EXPECT_GE(match / c.phongExponent, c.lowestRatio);
    EXPECT_LE(match / c.phongExponent, c.highestRatio);
    const double best = lobe::lobeDifference(c.phongExponent, match);
    for (double step : {0.05, 0.5, 2.0, 0.1 * match}) {
        EXPECT_GT(lobe::lobeDifference(c.phongExponent, match - step), best) << "below by " << step;
        EXPECT_GT(lobe::lobeDifference(c.phongExponent, match + step), best) << "above by " << step;
    }
    // And far closer than Blinn-Phong at Phong's own exponent.
    EXPECT_LT(best, 0.25 * lobe::lobeDifference(c.phongExponent, c.phongExponent));
    std::printf("[ lobe     ] Phong %g: Blinn-Phong %.3f (%.3f times), difference %.5f against %.5f\n",
                c.phongExponent, match, match / c.phongExponent, best,
                lobe::lobeDifference(c.phongExponent, c.phongExponent));
}

INSTANTIATE_TEST_SUITE_P(Exponents, MatchingExponent, testing::ValuesIn(matchCases), CaseLabel());

} // namespace
