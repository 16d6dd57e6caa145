/* The platform header must stay usable from plain C, as an engine written in C includes it. */
#include "vplatform.h"

size_t vplatform_test_interfaces_size_from_c(void);

size_t vplatform_test_interfaces_size_from_c(void)
{
    VplatformInterfaces interfaces = {0};
    VplatformInstall install = {0};
    install.version = VPLATFORM_INSTALL_VERSION;
    (void)install;
    return sizeof interfaces;
}
