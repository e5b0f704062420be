// Standard input, output and error, made safe to use before the program opens anything.
#include "app/standard_descriptors.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

void openClosedStandardDescriptors() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) {
            continue;
        }
        // The lower descriptors are open by now, so open returns this one.
        const int opened = open("/dev/null", O_RDWR);
        if (opened > descriptor) {
            close(opened);
        }
    }
}
