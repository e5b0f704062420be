// Brightvale Lighting Maps: an interactive lighting demonstrator.
#include "app/lifecycle.hpp"
#include "app/run_directory.hpp"

int main() {
    chooseRunDirectory();
    return runApplication();
}
