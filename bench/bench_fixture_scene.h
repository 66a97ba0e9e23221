#pragma once
// A scene of many fixtures of one type on six positions, with names, modes,
// layers, addresses and places, for the benchmarks of the undo history.

#include <string>

#include "core/base/uuid_utils.h"
#include "core/scene/scene_types.h"

namespace bench {

inline void FillFixtureScene(MvrScene& scene, int count) {
    scene.Clear();
    for (int i = 0; i < count; ++i) {
        Fixture fixture;
        fixture.uuid = MakeNameBasedUuid("bench fixture " + std::to_string(i));
        fixture.name = "Spot " + std::to_string(i);
        fixture.typeName = "Moving Spot 700";
        fixture.gdtfSpec = "Maker@Moving_Spot_700@v1.2.gdtf";
        fixture.gdtfMode = "Standard 16 bit";
        fixture.layer = (i % 2) ? "Truss" : "FOH";
        fixture.positionName = "LX" + std::to_string(i % 6 + 1);
        fixture.address = std::to_string(i / 32 + 1) + "." + std::to_string(i % 32 * 16 + 1);
        fixture.transform.o = {static_cast<float>(i), 2000.0f, 6000.0f};
        fixture.fixtureId = i + 1;
        scene.fixtures.emplace(fixture.uuid, std::move(fixture));
    }
}

}  // namespace bench
