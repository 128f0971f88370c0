#pragma once

#include "ostrum/base/ByteWriter.h"

#include <cstdint>
#include <vector>

/// The seeds of a fuzz target, written with the project's own writers so that no binary file is kept by hand.
///
/// Every target defines WriteFuzzSeeds. Started as `TARGET -write_seeds=FOLDER`, a target writes each seed to a file
/// of its own in FOLDER (made when missing) and exits before any fuzzing, 0 on success. Any other start runs libFuzzer.
namespace fuzz
{

using Seed = std::vector<uint8_t>;

/// Appends the target's seeds; defined once in each target.
void WriteFuzzSeeds(std::vector<Seed>& seeds);

/// The exact flattened form of anything with FlattenedSize() and Flatten(ByteWriter&); empty when the writer fails.
template <typename Flattenable>
Seed FlattenedForm(const Flattenable& object)
{
    Seed bytes(object.FlattenedSize());
    ostrum::ByteWriter out(bytes.data(), bytes.size());
    object.Flatten(out);
    if (out.GetStatus().IsError() || out.GetPosition() != bytes.size())
        bytes.clear();
    return bytes;
}

} // namespace fuzz
