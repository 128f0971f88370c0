/*
 * Does nothing on Windows, where no X connection needs releasing.
 */
#include "util/DisplayRelease.h"

DisplayRelease::~DisplayRelease() = default;

void DisplayRelease::start() {}

void DisplayRelease::keepForWindows() {}

void DisplayRelease::timerCallback() {}
