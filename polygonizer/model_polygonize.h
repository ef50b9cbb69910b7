// Polygonizing the objects of a prepared model, the way the polygonized model view does it: over
// the object's box (its own space when it uses one, else the model's default space) with its grid
// counts for X, Y and Z, evaluating through the object's evaluation slot.
#pragma once

#include "model/model.h"
#include "polygonizer/polygonizer.h"

namespace quarvel {

// The box that renders of object use.
const CSpaceBox& PolygonizeBox(const CModel& model, const CModelObject& object);

// Polygonizes object k (0-based, in list order) of model, which must be prepared
// (CModel::PrepareRender). polygon and progress (which may be null) receive context; the values
// come from EvaluateSolidPoint on evalSlots[k]. Returns 0 without calling back when k names no
// prepared object, else what Polygonize returns.
int PolygonizeModelObject(const CModel& model, int k, PolygonizerPolygonFn polygon,
                          PolygonizerProgressFn progress, void* context);

}  // namespace quarvel
