// How many processor cores this process may run on: the cores of its affinity, which taskset,
// a batch scheduler or a container may narrow below the machine's, at least 1.
#pragma once

int usableCores();
