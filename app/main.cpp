// Brightvale Lighting Maps: an interactive lighting demonstrator.
#include "app/lifecycle.hpp"

int main() {
    return runApplication();
}
