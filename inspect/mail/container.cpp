#include "inspect/mail/container.h"

void Container::Read(std::string_view /*body*/, ContainerOutput& /*output*/) const {}
