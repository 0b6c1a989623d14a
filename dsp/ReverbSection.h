#pragma once

#include "RoomReverb.h"
#include "SpringReverb.h"

#include <vector>

namespace tarn
{

/** The wet levels the two engines get from MIX and the two shares. */
struct ReverbLevels
{
    float spring;
    float room;
};

/** Shares are normalised only when together they exceed unity power, so one share alone gets
    the full mix and both at full get mix / sqrt 2 each. */
ReverbLevels reverbLevels (bool on, float mix, float springShare, float roomShare) noexcept;

/** The reverb: spring and room in parallel on the same dry signal, added to it. */
class ReverbSection
{
public:
    void prepare (double sampleRate, int maxBlockSize);
    void reset() noexcept;

    /** Block rate: on = "roomOn", mix = "room", spring = "revSpring", room = "revRoom", each 0..1. */
    void updateParameters (bool on, float mix, float spring, float room) noexcept;

    void process (float* const* channels, int numChannels, int n) noexcept;

    bool isSilent() const noexcept { return spring.isSilent() && room.isSilent(); }
    const SpringReverb& getSpring() const noexcept { return spring; }
    const RoomReverb& getRoom() const noexcept { return room; }

private:
    void processChunk (float* left, float* right, int n) noexcept;

    std::vector<float> dryLeft, dryRight;
    SpringReverb spring;
    RoomReverb room;
};

} // namespace tarn
