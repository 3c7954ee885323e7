/*
 * Holds the global device table, emptied when the attachment that still owns it ends.
 */
#include "platform/platform.h"

Platform platform;

PlatformAttachment::~PlatformAttachment() {
    if (platform == devices_) platform = Platform{};
}
