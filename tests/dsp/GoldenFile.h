#pragma once

// Reference renders kept in tests/dsp/golden/: raw little-endian float32, written by the test
// executables themselves when run with --write-golden.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace tarn::golden
{

inline std::filesystem::path pathOf (const char* file)
{
    return std::filesystem::path (__FILE__).parent_path() / "golden" / file;
}

/** Empty when the file is missing. */
inline std::vector<float> read (const char* file)
{
    std::vector<float> data;
    std::ifstream stream (pathOf (file), std::ios::binary);
    float v;
    while (stream.read (reinterpret_cast<char*> (&v), sizeof (v)))
        data.push_back (v);
    return data;
}

inline bool write (const char* file, const std::vector<float>& data)
{
    std::filesystem::create_directories (pathOf (file).parent_path());
    std::ofstream stream (pathOf (file), std::ios::binary | std::ios::trunc);
    stream.write (reinterpret_cast<const char*> (data.data()), (std::streamsize) (data.size() * sizeof (float)));
    return (bool) stream;
}

inline bool writeRequested (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp (argv[i], "--write-golden") == 0)
            return true;
    return false;
}

/** Root mean square; a reference of (near) silence would let a broken module pass. */
inline double rms (const std::vector<float>& data)
{
    double energy = 0.0;
    for (float y : data)
        energy += (double) y * y;
    return data.empty() ? 0.0 : std::sqrt (energy / (double) data.size());
}

struct Difference
{
    float worst = 0.0f;
    size_t at = 0;
    bool finite = true;
};

/** The largest per-sample difference between two renders of the same length. */
inline Difference compare (const std::vector<float>& render, const std::vector<float>& reference)
{
    Difference d;
    for (size_t i = 0; i < std::min (render.size(), reference.size()); ++i)
    {
        if (!std::isfinite (render[i]))
            return {0.0f, i, false};
        const float e = std::abs (render[i] - reference[i]);
        if (e > d.worst)
            d = {e, i, true};
    }
    return d;
}

} // namespace tarn::golden
