#pragma once
// The program's own data of the objects of a scene description, moved to
// where MVR 1.6 allows it: the writers put it on the objects (UserData
// blocks, fixture weight and power, layer colours, geometryType attributes);
// before the description is checked and written, everything the MVR 1.6
// schema has no place for inside an object goes into the root UserData, in
// the program's own Data block, one ObjectData entry per object:
//
//   <UserData>
//     <Data provider="Corvalume" ver="1.0">
//       <ObjectData element="Fixture" uuid="...">
//         <Attributes geometryType="..."/>             attributes of the element
//         <Children><Weight unit="kg">20</Weight><UserData>...</UserData></Children>
//         <Geometry3D index="0" geometryType="..."/>   attributes of its n-th geometry
//       </ObjectData>
//     </Data>
//   </UserData>
//
// The entries follow the objects' document order. The import puts them back
// on the objects before it reads them (mvr/import/mvr_own_data), so the
// readers find the data where they always did; the root UserData comes
// before Scene.

class ExportXmlDocument;

// Moves the non-schema content of every Layer, Symdef, Fixture, Truss,
// SceneObject, VideoScreen, Projector and GroupObject below the root into the root's own Data
// block (created when needed, as the root's first child).
void MoveOwnObjectDataToRoot(ExportXmlDocument& doc);
