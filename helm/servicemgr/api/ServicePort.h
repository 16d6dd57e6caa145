#pragma once

// Which of the two data-message channels a message travels on. Each has its own publish
// port and its own listen port (framework settings).
enum ServicePort {
    ServicePortDefault = 0,      // single messages, on change and periodic
    ServicePortLowFrequency = 1, // the low-frequency bundles
};
