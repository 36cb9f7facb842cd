// The substitute's in-memory scene: what the C API hands out references to. Reference pointers
// point at these objects. Only the substitute and the tests include this header: conversion code
// reaches the scene through C API calls alone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sdk/su_types.h"
#include "sdk/substitute/images/image_codec.h"
#include "sdk/substitute/scene/compact_vector.h"
#include "sdk/substitute/scene/lean_vector.h"
#include "sdk/substitute/scene/object_pile.h"
#include "sdk/substitute/scene/value_pile.h"

namespace substitute {

struct SharedTessellation;
struct TextureSource;
struct PixelBudget;
class TextureWorkers;

// Everything with an entity id.
struct Entity {
  std::int32_t id = 0;
};

// A texture's image is either a file or an image carried by the model (embedded images of open
// formats): compressed bytes or, where the format holds plain texels, their pixels.
struct Texture {
  std::filesystem::path file;
  std::vector<unsigned char> encoded;  // embedded image file, used when not empty
  std::string encodedType;             // its type as the model names it ("tga"), where it does
  // An image that the model says it holds and does not (file and bytes empty): its name there, for
  // the user; the texture is not written.
  std::string heldName;
  // The model holds the image but gives it no size to lay it out by: not written (under heldName).
  bool unsized = false;
  RgbImage texels;                     // embedded pixels, used when its width is set
  double sScale = 1.0;
  double tScale = 1.0;
  // Shared by the textures that use the same image, so that it is read, decoded and encoded once
  // (see texture_image.h); made when loading ends, or on first use.
  mutable std::shared_ptr<TextureSource> source;

  [[nodiscard]] bool Embedded() const { return !encoded.empty() || texels.width > 0; }
};

struct Material : Entity {
  std::string name;
  SUColor color{255, 255, 255, 255};
  std::unique_ptr<Texture> texture;  // null: untextured
};

struct DrawingElement : Entity {
  Material* material = nullptr;  // own material; null: inherits
  bool hidden = false;
};

struct ComponentInstance;
struct Group;
struct Face;

struct Entities {
  std::vector<ComponentInstance*> instances;
  std::vector<Group*> groups;
  std::vector<Face*> faces;
};

struct Definition {
  std::string name;
  Entities entities;
};

SUTransformation IdentityTransform();

struct ComponentInstance : DrawingElement {
  Definition* definition = nullptr;
  SUTransformation transform = IdentityTransform();
};

struct Group : DrawingElement {
  SUTransformation transform = IdentityTransform();
  Entities entities;
};

struct FaceSide {
  Material* material = nullptr;
  bool affine = false;
  CompactVector<SUPoint3D> stq;  // one per loop vertex, outer loop first; empty: projected
};

struct Face : DrawingElement {
  // The back uses the front's texture coordinates (saves a copy per face for loaders that do so).
  bool backStqIsFront = false;
  CompactVector<SUPoint3D> outer;
  LeanVector<CompactVector<SUPoint3D>> holes;
  // The file's own normal at each loop vertex, outer loop first, where it gives them (smooth
  // shading); empty: every vertex has the face's normal.
  LeanVector<SUVector3D> vertexNormals;
  FaceSide front;
  FaceSide back;
  // Computed when a mesh helper asks for it and shared by the helpers alive at the same time; given
  // up with the last of them, so that a walk does not keep every face's tessellation to the end.
  // It may point at another face's since: see shared_tessellation.h.
  mutable SharedTessellation* tessellation = nullptr;
  std::size_t VertexCount() const;
};

// Owns every object; the Entities lists above only point into this storage. Piles keep the
// objects in place as they grow and allocate them in blocks, not one by one.
struct Scene {
  int version = 2021;
  std::vector<std::unique_ptr<Material>> materials;
  std::vector<std::unique_ptr<Definition>> definitions;
  // Room for the faces' lists of a scene read back from the reader's process (before the faces,
  // which it outlives).
  ValuePile values;
  ObjectPile<ComponentInstance> instances;
  ObjectPile<Group> groups;
  ObjectPile<Face> faces;
  Entities root;
  // Image files that stand in for a name the model gives and no file has, found by the name's
  // stem: "NAME taken as FILE" each, for the user to see which file was taken.
  std::vector<std::string> textureStandIns;
  // What decoding the textures' images may still cost (see texture_image.h).
  std::shared_ptr<PixelBudget> pixelBudget;
  // The threads that convert the textures' images (texture_workers.h). Last, so that they are
  // stopped before the textures they read go.
  std::shared_ptr<TextureWorkers> textureWorkers;

  Material* AddMaterial();
  Definition* AddDefinition();
  ComponentInstance* AddInstance(Entities& into);
  Group* AddGroup(Entities& into);
  Face* AddFace(Entities& into);
};

}  // namespace substitute
