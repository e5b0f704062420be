// Brightvale Lighting Maps: an interactive lighting demonstrator.
#include "app/lifecycle.hpp"
#include "app/standard_descriptors.hpp"

int main() {
    openClosedStandardDescriptors();
    return runApplication();
}
