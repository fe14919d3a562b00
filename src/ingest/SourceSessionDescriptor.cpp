/*
 * Sorts descriptors through the shared path sort, whose key function returns `path` by reference,
 * so reading a key copies nothing.
 */
#include "ingest/SourceSessionDescriptor.hpp"

#include "ingest/DirectoryWalk.hpp"

namespace vellowstrand {

void sortSourceSessionDescriptorsByPath(std::vector<SourceSessionDescriptor>& descriptors) {
    sortInPathOrder(descriptors,
                    [](const SourceSessionDescriptor& descriptor) -> const std::filesystem::path& { return descriptor.path; });
}

}  // namespace vellowstrand
