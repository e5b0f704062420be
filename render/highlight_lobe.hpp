// The highlight's lobe: the specular factor of Phong and of Blinn-Phong against the angle between the
// viewer's direction V and the light's mirror direction R, for a viewer that moves in the plane of incidence
// (the plane of N and L). There the half vector H lies exactly half that angle from N, so Phong's factor is
// cos(angle)^s and Blinn-Phong's cos(angle / 2)^s: at the same exponent Blinn-Phong's lobe is wider, and
// about four times the exponent makes the two alike.
#pragma once

#include <vector>

namespace lobe {

// Angles in radians; the lobes are drawn from 0 to a right angle, beyond which Phong's factor is zero.
constexpr double rightAngle = 1.5707963267948966;

// The angle between N and H where V is angleRV from R in the plane of incidence.
double halfVectorAngle(double angleRV);
// max(cos(angleRV), 0)^exponent.
double phongLobe(double angleRV, double exponent);
// max(cos(halfVectorAngle(angleRV)), 0)^exponent.
double blinnPhongLobe(double angleRV, double exponent);

struct LobePoint {
    double angle; // between R and V
    double phong;
    double blinnPhong;
};
// points points (at least two) from 0 to rightAngle, both ends included.
std::vector<LobePoint> lobeCurves(double phongExponent, double blinnPhongExponent, int points);

// The root-mean-square difference between the two lobes over 0 to rightAngle.
double lobeDifference(double phongExponent, double blinnPhongExponent);
// The Blinn-Phong exponent whose lobe differs least from Phong's at phongExponent (at least 1).
double matchingBlinnPhongExponent(double phongExponent);

} // namespace lobe
