#pragma once
// The scene description of a rig as another program writes it: `count`
// fixtures of the type "Dummy 1ch.gdtf" in rows of 100, 0.5 m apart and 6 m
// up, each patched one address after the other, no data of this program,
// indented by two blanks a level (as Python's ElementTree writes it).

#include <cstdio>
#include <string>

namespace testsupport {

inline std::string GeneratedRigDescription(int count) {
    std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<GeneralSceneDescription verMajor="1" verMinor="6" provider="Generator" providerVersion="1">
  <Scene>
    <Layers>
      <Layer uuid="A0000000-0000-4000-8000-000000000001" name="Rig">
        <ChildList>
)";
    char text[1024];
    for (int i = 0; i < count; ++i) {
        std::snprintf(text, sizeof(text),
                      "          <Fixture uuid=\"%08X-0000-4000-8000-000000000000\" name=\"Spot %d\">\n"
                      "            <Matrix>{1,0,0}{0,1,0}{0,0,1}{%d,%d,6000}</Matrix>\n"
                      "            <GDTFSpec>Dummy 1ch.gdtf</GDTFSpec>\n"
                      "            <GDTFMode>1ch</GDTFMode>\n"
                      "            <FixtureID>%d</FixtureID>\n"
                      "            <UnitNumber>0</UnitNumber>\n"
                      "            <Addresses>\n"
                      "              <Address break=\"0\">%d</Address>\n"
                      "            </Addresses>\n"
                      "          </Fixture>\n",
                      i + 1, i + 1, (i % 100) * 500, (i / 100) * 500, i + 1, i + 1);
        xml += text;
    }
    return xml + "        </ChildList>\n      </Layer>\n    </Layers>\n  </Scene>\n</GeneralSceneDescription>\n";
}

}  // namespace testsupport
