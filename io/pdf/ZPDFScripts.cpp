/*
 * Supplies the JavaScript of a 3D PDF and samples the model's animations into a string which that
 * JavaScript replays. One script runs at document level and waits for the 3D annotation; the other
 * runs inside the annotation and handles playback, flip cards and camera alignment. The sampler
 * steps the behaviour manager through time, reads each track's target after each step and writes
 * one comma-separated list. The instantiation script reads that list purely by position, so writer
 * and parser must agree on field order, type numbers and sample timing. Keys travel as hex text
 * and are searched for in node names.
 */
#include "io/pdf/ZPDFScripts.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "animation/ZBhvAnimation.h"
#include "animation/ZBhvBehaviorManager.h"
#include "animation/ZBhvInterpolator.h"
#include "animation/ZBhvTargetObject.h"
#include "animation/ZKeyframe.h"
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "foundation/detail/ZOpenSegment.h"
#include "foundation/vlist.h"
#include "io/ZIOUtilityPDF.h"
#include "io/pdf/ZPDFObject.h"
#include "utility/ZSegmentPathGuard.h"
#include "zelvar/zc.h"

namespace zv_pdf {

// Initialize runs once a second and stops its own timer when the first annotation of page 0 is
// active, or on the call that finds timer.count at 60 or more. The count starts at 0 and grows by
// one per call, so the 61st call gives up. It is a property of the timer object, which is why it
// is assigned after setInterval has returned.
const char* DocumentScript() {
  return "var waitingFor3DActivated = true;"
         "function Initialize() {\n"
         "\tconsole.println(\"Checking if 3D Annotation is activate...\");\n"
         "\tif (waitingFor3DActivated) {\n"
         "\t\tvar a3d = getAnnots3D(0)[0];\n"
         "\t\tif (a3d && a3d.activated) {\n"
         "\t\t\twaitingFor3DActivated = false;\n"
         "\t\t\tconsole.println(\"...3D Annotation is active.\");\n"
         "\t\t\tapp.clearInterval(timer);\n"
         "\t\t\tvar c3d = a3d.context3D;\n"
         "\t\t\tc3d.setLightScheme(\"cad\");\n"
         "\t\t\tc3d.setRenderMode(\"tranparent\");\n"
         "\t\t}\n"
         "\t\tif (timer.count >= 60) {\n"
         "\t\t\tconsole.println(\"Giving up on 3D Annotation...\");\n"
         "\t\t\tapp.clearInterval(timer);\n"
         "\t\t}\n"
         "\t\ttimer.count++;\n"
         "\t}\n"
         "}\n"
         "var timer = app.setInterval(\"Initialize()\", 1000);\n"
         "timer.count = 0;\n";
}

// toggleAnimation is the entry to sampled playback: its first call also parses animationData,
// resolves the targets and activates the tracks, so that variable must be defined by then. Without
// explicit times, sample j of n lies at j * (end - start) / n + start: with 40 samples over 2
// seconds, sample 10 plays at 0.5. Each time event applies the latest sample already due, and once
// the active tracks have run out the handler is restarted from time zero.
const char* InstantiationScript() {
  // Text up to the closing delimiter is shipped as script. The CONST_ numbers must equal the
  // values of Track::type, and the parser takes 16 floats per sample for types 0 to 2 but a single
  // name for type 3.
  return R"JS(console.println("==== Running JavaScript Embedded in 3d Annotation ====");
console.println("Animation Count: " + scene.animations.count);

var CONST_MATRIX = 0;
var CONST_CAMERA = 1;
var CONST_COLOR = 2;
var CONST_SEGSWITCH = 3;

function ZJSCameraType() {
	this.position = new Vector3(0, 0, 0);
	this.target = new Vector3(0, 0, 0);
	this.up = new Vector3(0, 0, 0);
}
function ZJSColorType() {
	this.r = 0.0;
	this.g = 0.0;
	this.b = 0.0;
}
function ZJSSegSwitchType() {
	this.name = "empty";
	this.targetindex = 0;
}
function ZJSAnimationType() {
	this.m_type = 0;
	this.m_starttime = 0.0;
	this.m_endtime = 0.0;
	this.m_target = "0";
	this.m_targetindex = -1;
	this.m_bHasExplicitTimes = 0;
	this.m_keyframes = new Array();
	this.m_camerakeyframes = new Array();
	this.m_colorkeyframes = new Array();
	this.m_segswitchkeyframes = new Array();
	this.m_keyframeTime = new Array();
	this.m_bIsActive = 0;
}

var ZJSAnimationArray = new Array();
var lastSegSwitchIndex = -1;
var myTimer = 0;
var myPrcTimer = 0;
var curNode = "frame 0";
var FirstTime = 1;
var StartTime = 0;
var firsttime = 0;

function showNode(node, visible) {
	if (!node) return;
	node.visible = visible;
	var child = node.firstChild;
	while (child) {
		showNode(child, visible);
		child = child.nextSibling;
	}
}
function setVisibility(name, visible) {
	var node = scene.nodes.getByName(name);
	if (node) showNode(node, visible);
	else console.println("==== Node Not Found: " + name + " ====");
}
function selectNode(name) {
	var node = scene.nodes.getByName(name);
	if (node) {
		scene.selectedNode = node;
		console.println("==== Selecting Node: " + node.name + " ====");
	} else {
		console.println("==== Node Not Found: " + name + " ====");
	}
}
function setLightScheme(name) { scene.lightScheme = name; }
function setRenderMode(name) { scene.renderMode = name; }

function startFlipCardAnimation() {
	var speed = 1;
	var cardsPerSecond = 7.0;
	var curCard = 0;
	var nextCard = 0;
	var endCard = 0;
	while (scene.nodes.getByName("frame " + (endCard + 1))) endCard++;
	var handler = new TimeEventHandler();
	handler.onEvent = function(event) {
		nextCard += cardsPerSecond * speed * event.deltaTime;
		var whole = Math.floor(nextCard);
		if (whole != curCard) {
			var node = scene.nodes.getByName(curNode);
			if (node) showNode(node, false);
			curCard = whole;
			if (endCard > 0 && curCard > endCard) {
				curCard -= endCard;
				nextCard = curCard;
			}
			curNode = "frame " + curCard;
			node = scene.nodes.getByName(curNode);
			if (node) showNode(node, true);
		}
	};
	runtime.addEventHandler(handler);
	myTimer = handler;
	console.println("==== Started Flip Card Animation ====");
}
function startAnimation() {
	var speed = 3;
	var anim = scene.animations.getByIndex(0);
	var handler = new TimeEventHandler();
	handler.onEvent = function(event) {
		anim.currentTime += (1 / anim.framesPerSecond) * speed * event.deltaTime;
		if (anim.currentTime > anim.endTime) anim.currentTime = anim.startTime;
	};
	runtime.addEventHandler(handler);
	myTimer = handler;
	console.println("==== Started Animation ====");
}
function stopAnimation() {
	runtime.removeEventHandler(myTimer);
	myTimer = 0;
	console.println("==== Stopped Animation ====");
}
function toggleFlipCardAnimation() {
	if (myTimer == 0) startFlipCardAnimation();
	else stopAnimation();
}

function ZJSFindNode(text, from) {
	for (var i = from; i < scene.nodes.count; i++) {
		if (scene.nodes.getByIndex(i).name.indexOf(text) >= 0) return i;
	}
	return -1;
}
function ZJSDecipherAnimationData() {
	console.println("Decipher");
	var f = animationData.split(",");
	var p = 0;
	var tracks = parseInt(f[p++]);
	for (var t = 0; t < tracks; t++) {
		var a = new ZJSAnimationType();
		a.m_type = parseInt(f[p++]);
		a.m_starttime = parseFloat(f[p++]);
		a.m_endtime = parseFloat(f[p++]);
		var n = parseInt(f[p++]);
		a.m_target = f[p++];
		a.m_bHasExplicitTimes = parseInt(f[p++]);
		var found = 0;
		for (var j = 0; j < n; j++) {
			if (a.m_bHasExplicitTimes) a.m_keyframeTime[j] = parseFloat(f[p++]);
			else a.m_keyframeTime[j] = j * (a.m_endtime - a.m_starttime) / n + a.m_starttime;
			if (a.m_type == CONST_SEGSWITCH) {
				var s = new ZJSSegSwitchType();
				s.name = f[p++];
				var at = ZJSFindNode(s.name, found);
				if (at < 0) at = ZJSFindNode(s.name, 0);
				s.targetindex = at;
				if (at >= 0) found = at;
				a.m_segswitchkeyframes[j] = s;
				continue;
			}
			var v = new Array();
			for (var k = 0; k < 16; k++) v[k] = parseFloat(f[p++]);
			if (a.m_type == CONST_MATRIX) {
				var m = new Matrix4x4();
				m.set(v);
				a.m_keyframes[j] = m;
			} else if (a.m_type == CONST_CAMERA) {
				var c = new ZJSCameraType();
				c.position.set(v[0], v[1], v[2]);
				c.target.set(v[3], v[4], v[5]);
				c.up.set(v[6], v[7], v[8]);
				a.m_camerakeyframes[j] = c;
			} else {
				var col = new ZJSColorType();
				col.r = v[0];
				col.g = v[1];
				col.b = v[2];
				a.m_colorkeyframes[j] = col;
			}
		}
		ZJSAnimationArray[t] = a;
	}
	console.println("Decipher done");
}
function ZJSAssociateTarget() {
	for (var t = 0; t < ZJSAnimationArray.length; t++)
		ZJSAnimationArray[t].m_targetindex = ZJSFindNode(ZJSAnimationArray[t].m_target, 0);
}
function ZJSActivateAnimation(i) { ZJSAnimationArray[i].m_bIsActive = 1; }
function ZJSActivateAllAnimations() {
	for (var t = 0; t < ZJSAnimationArray.length; t++) ZJSActivateAnimation(t);
}
function ZJSResetSegSwitchAnimation() {
	for (var t = 0; t < ZJSAnimationArray.length; t++) {
		var a = ZJSAnimationArray[t];
		if (a.m_type != CONST_SEGSWITCH) continue;
		for (var j = 0; j < a.m_segswitchkeyframes.length; j++) {
			var i = a.m_segswitchkeyframes[j].targetindex;
			if (i >= 0) showNode(scene.nodes.getByIndex(i), false);
		}
		if (a.m_segswitchkeyframes.length > 0 && a.m_segswitchkeyframes[0].targetindex >= 0)
			showNode(scene.nodes.getByIndex(a.m_segswitchkeyframes[0].targetindex), true);
	}
	lastSegSwitchIndex = 0;
}
function ZJSApply(a, j) {
	if (a.m_type == CONST_CAMERA) {
		var cam = scene.cameras.getByIndex(0);
		var c = a.m_camerakeyframes[j];
		cam.position.set(c.position);
		cam.up.set(c.position.add(c.up));
		cam.targetPosition.set(c.target);
	} else if (a.m_type == CONST_MATRIX) {
		if (a.m_targetindex >= 0) scene.nodes.getByIndex(a.m_targetindex).transform.set(a.m_keyframes[j]);
	} else if (a.m_type == CONST_COLOR) {
		if (a.m_targetindex < 0) return;
		var col = a.m_colorkeyframes[j];
		var color = new Color(col.r, col.g, col.b);
		var child = scene.nodes.getByIndex(a.m_targetindex).firstChild;
		while (child) {
			if (child.material) {
				child.material.diffuseColor.set(color);
				child.material.specularColor.set(color);
				child.material.ambientColor.set(color);
			}
			child = child.nextSibling;
		}
	} else {
		var i = a.m_segswitchkeyframes[j].targetindex;
		if (lastSegSwitchIndex != i && lastSegSwitchIndex != -1)
			showNode(scene.nodes.getByIndex(lastSegSwitchIndex), false);
		if (i >= 0) showNode(scene.nodes.getByIndex(i), true);
		lastSegSwitchIndex = i;
	}
}
function ZJSPrcEvent(event) {
	if (FirstTime) {
		StartTime = event.time;
		FirstTime = 0;
	}
	var elapsed = event.time - StartTime;
	var finished = 1;
	for (var t = 0; t < ZJSAnimationArray.length; t++) {
		var a = ZJSAnimationArray[t];
		if (!a.m_bIsActive) continue;
		var n = a.m_keyframeTime.length;
		for (var j = n - 1; j >= 1; j--) {
			if (a.m_keyframeTime[j] <= elapsed) {
				ZJSApply(a, j);
				break;
			}
		}
		if (n > 0 && a.m_keyframeTime[n - 1] >= elapsed) finished = 0;
	}
	if (finished) {
		ZJSStopAnimation();
		ZJSStartAnimation();
	}
}
function ZJSStartAnimation() {
	FirstTime = 1;
	myPrcTimer = new TimeEventHandler();
	myPrcTimer.onEvent = ZJSPrcEvent;
	runtime.addEventHandler(myPrcTimer);
	console.println("==== Started PRC Animation ====");
}
function ZJSStopAnimation() {
	runtime.removeEventHandler(myPrcTimer);
	myPrcTimer = 0;
	console.println("==== Stopped Animation ====");
}
function toggleAnimation() {
	if (firsttime == 0) {
		ZJSDecipherAnimationData();
		ZJSAssociateTarget();
		ZJSActivateAllAnimations();
		ZJSResetSegSwitchAnimation();
		firsttime = 1;
	}
	if (myPrcTimer == 0) ZJSStartAnimation();
	else ZJSStopAnimation();
}

function alignDefaultCamera(name) {
	var cam = scene.cameras.getByIndex(0);
	var box = scene.computeBoundingBox();
	var diagonal = box.max.subtract(box.min).length;
	var r = diagonal / (cam.projectionType == cam.TYPE_ORTHOGRAPHIC ? Math.sqrt(3) : Math.tan(cam.fov));
	var center = box.center;
	var dir = null;
	var up = new Vector3(0, 0, 1);
	if (name == "Left") dir = new Vector3(-1, 0, 0);
	else if (name == "Right") dir = new Vector3(1, 0, 0);
	else if (name == "Front") dir = new Vector3(0, -1, 0);
	else if (name == "Back") dir = new Vector3(0, 1, 0);
	else if (name == "Top") { dir = new Vector3(0, 0, 1); up = new Vector3(0, 1, 0); }
	else if (name == "Bottom") { dir = new Vector3(0, 0, -1); up = new Vector3(0, 1, 0); }
	else if (name == "Iso") { dir = new Vector3(1, 1, 1).normalized; up = new Vector3(0, 1, 0); }
	else if (name == "Fit all") {
		dir = cam.position.subtract(cam.targetPosition).normalized;
		up = cam.up.subtract(cam.position);
	} else {
		return;
	}
	var position = center.add(dir.scale(r));
	cam.targetPosition.set(center);
	cam.position.set(position);
	cam.up.set(position.add(up));
}
)JS";
}

// Builds the JavaScript name tree through which a PDF viewer finds the scripts it runs when the
// document opens. The script text sits in a stream under the action's JS entry. The dictionary
// passed in must not be null.
void BuildDocumentScript(ZPDFDictionary* names) {
  ZPDFDictionary* tree = names->NewDictionary("JavaScript");
  ZPDFArray* list = tree->NewArray("Names");
  ZPDFDictionary* action = names->NewObject();
  action->Set("S", ZPDFName("JavaScript"));
  action->Set("Type", ZPDFName("Action"));
  ZPDFDictionary* js = action->NewDictionary("JS");
  const char* script = DocumentScript();
  // The length excludes the terminating zero, which must not end up in the stream.
  js->AppendStreamData(script, std::strlen(script));
  // Called after the append, when the stream has its final content.
  js->SetLengthToStream();
  // A name tree's array alternates key and value, so the string has to be pushed directly before
  // its action.
  list->Push(ZPDFString("Document JavaScript"));
  list->Push(action);
}

// The cast to 32 bits keeps the width fixed where long has 64 bits: 255 gives 000000FF and -1
// gives FFFFFFFF, never sixteen digits. The fixed width matters because the script looks for this
// text inside node names.
std::string KeyName(long key) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(static_cast<uint32_t>(key)));
  return text;
}

namespace {

// One animated property of one target, filled by Sample with one entry per time step. Depending on
// the type either records or keys grows, and the other stays empty.
struct Track {
  ZBhvAnimation* animation;
  // The original key as returned by ZC_Show_Original_Key. It is opened for sampling and also
  // written out as the track's target name.
  long target;
  int type;  // 0 matrix, 1 camera, 2 colour, 3 segment switch
  std::vector<float> records;  // 16 per sample (types 0 to 2)
  std::vector<long> keys;      // one per sample (type 3)
};

void AppendNumber(std::string& text, double value) {
  char number[512];
  std::snprintf(number, sizeof number, "%f,", value);
  text += number;
}

// Appends exactly one sample for the moment the manager has just executed, whatever the target
// holds. A skipped sample would shift the fields that follow it in the flat list, so each branch
// falls back to a neutral value instead of returning early.
void Sample(Track& track) {
  zv_detail::ZOpenKey open(track.target);
  if (track.type == 1) {
    // Camera data is padded to the common 16 floats. Position, target and up vector fill slots 0
    // to 8, which the script reads; the field goes to 9 and 10, which it passes over.
    float r[16] = {0};
    ZC_Show_Camera_Position(&r[0]);
    ZC_Show_Camera_Target(&r[3]);
    ZC_Show_Camera_Up_Vector(&r[6]);
    ZC_Show_Camera_Field(&r[9], &r[10]);
    track.records.insert(track.records.end(), r, r + 16);
  } else if (track.type == 3) {
    ZBhvBehaviorManager* m = track.animation->GetBehaviorManager();
    int index = 0;
    ZKeyframe* keyframe = nullptr;
    // Zero stands for no segment. It is still pushed and written as 00000000, so the sample count
    // stays right when there is no usable string keyframe.
    long key = 0;
    if (track.animation->GetInterpolator(static_cast<int>(m->GetCurrentTick()), index, &keyframe) && keyframe &&
        keyframe->m_type == ZKeyframeTypeString) {
      // The scene names the segment: it may be made only where the animation itself may switch.
      const char* name = static_cast<ZKeyframeString*>(keyframe)->GetTarget();
      // With no model the first root is -1. The name must lie below one of these two roots before
      // a segment is created for it.
      const long roots[2] = {m->GetModel() ? m->GetModel()->GetModelKey() : -1L, m->GetActiveSceneKey()};
      if (name && *name && ZSegmentPathGuard::IsBelowAny(name, roots, 2, true)) key = ZC_Create_Segment(name);
    }
    track.keys.push_back(key);
  } else if (track.type == 2) {
    // Slots 3 to 15 stay zero; the script uses the first three as red, green and blue.
    float r[16] = {0};
    char texture[4096] = "", type[64] = "";
    ZC_PShow_Net_Explicit_Color(0, nullptr, "faces", "diffuse", r, texture, type);
    // The numbers are kept just for a plain rgb colour. For another type, such as a texture, the
    // sample becomes black.
    if (std::strcmp(type, "rgb") != 0) r[0] = r[1] = r[2] = 0;
    track.records.insert(track.records.end(), r, r + 16);
  } else {
    float m[16];
    // A target may have no modelling matrix of its own yet; identity then means no transformation
    // and keeps the sample at 16 values.
    if (ZC_Show_Existence("modelling matrix"))
      ZC_Show_Modelling_Matrix(m);
    else
      ZC_Compute_Identity_Matrix(m);
    track.records.insert(track.records.end(), m, m + 16);
  }
}

}  // namespace

// Works in three passes: choose the tracks, step through time sampling them together, then write
// the list. A null options, view, model or manager, an empty animation list or a tick rate of zero
// or less gives an empty string. The model's current tick is moved and not restored.
std::string BuildAnimationData(ZPDFOptions* options, ZOutputHandler* handler) {
  ZBaseView* view = options ? options->GetView() : nullptr;
  ZBaseModel* model = view ? view->GetModel() : nullptr;
  ZBhvBehaviorManager* m = model ? model->GetBhvBehaviorManager() : nullptr;
  if (!m || vlist_count(m->GetAnimationList()) == 0) return std::string();
  const int tps = m->GetTicksPerSecond();
  if (tps <= 0) return std::string();
  // Scheduling comes before the last tick is read, since the duration and with it the number of
  // samples are taken from that tick.
  m->ScheduleAllAnimations(true);
  const double duration = static_cast<double>(m->GetLastTick()) / tps;
  // Twenty samples per second, rounded down: at 1000 ticks per second a last tick of 2500 gives
  // 2.5 seconds, 50 samples and a step of 0.05. A duration below 0.05 seconds gives no samples,
  // and the tracks are then written with a count of 0.
  const int samples = duration > 0 ? static_cast<int>(duration * 20) : 0;
  const double step = samples > 0 ? duration / samples : 0;

  std::vector<Track> tracks;
  // Targets that already have a colour track, so that several colour animations on one target
  // yield one track.
  std::vector<long> coloured;
  bool cut = false;
  vlist_s* list = m->GetAnimationList();
  vlist_reset_cursor(list);
  while (auto* a = static_cast<ZBhvAnimation*>(vlist_peek_cursor(list))) {
    // The cursor moves on before the checks below; otherwise each continue would meet the same
    // animation again and the loop would not end.
    vlist_advance_cursor(list);
    ZBhvInterpolator* first = a->GetInterpolator();
    ZBhvTargetObject* target = a->GetTarget();
    if (!first || !target) continue;
    // The first interpolator alone decides the kind of track.
    const char* type = first->GetType();
    const bool color = std::strcmp(type, "Color") == 0;
    const bool segSwitch = std::strcmp(type, "SegSwitch") == 0;
    // Rotation, position and scale are accepted together because each ends up in the target's
    // modelling matrix, which is what gets sampled.
    if (!color && !segSwitch && std::strcmp(type, "QuatRot") != 0 && std::strcmp(type, "Pos") != 0 &&
        std::strcmp(type, "Scale") != 0)
      continue;
    const long key = target->GetTargetKey();
    if (key == -1) continue;
    // Duplicates are compared by this key and not by the target key, so two keys with the same
    // original count as one colour target.
    const long original = ZC_Show_Original_Key(key);
    if (color) {
      bool seen = false;
      for (long k : coloured) seen = seen || k == original;
      if (seen) continue;
      coloured.push_back(original);
    }
    // The flag is raised when a further eligible animation turns up, so exactly 256 tracks pass
    // without a message.
    if (tracks.size() >= kMaxTracks) {
      cut = true;
      break;
    }
    // The order of the tests matters: a target with a camera type becomes a camera track even if
    // its interpolator is a colour or segment switch.
    Track t{a, original, target->GetCameraType() != 0 ? 1 : color ? 2 : segSwitch ? 3 : 0, {}, {}};
    tracks.push_back(std::move(t));
  }
  if (cut && handler) {
    char text[128];
    std::snprintf(text, sizeof text, "More than %d animations: only the first %d are written into the 3D PDF",
                  int(kMaxTracks), int(kMaxTracks));
    handler->ReportOutputInformation(text);
  }
  for (Track& t : tracks) {
    // Sizes are known in advance, so the sampling loop need not reallocate: 50 samples take 800
    // floats, or 50 keys for a segment switch.
    if (t.type == 3) t.keys.reserve(samples); else t.records.reserve(static_cast<size_t>(samples) * 16);
  }
  // Sample i lies at i * step, so the last one falls one step before the end, at 2.45 of 2.5
  // seconds. This is the same formula the script uses to recompute the times.
  for (int i = 0; i < samples; ++i) {
    // Seconds are turned back into ticks: sample 10 with a step of 0.05 at 1000 ticks per second
    // is tick 500.
    const float tick = static_cast<float>(i * step * tps);
    m->SetCurrentTick(tick);
    // The animations are executed once per step, before the tracks are read, so the tracks all
    // show the same moment.
    m->ExecuteAnimations(m->GetCurrentTick(), 0);
    for (Track& t : tracks) Sample(t);
  }

  // The values hold no quotes, backslashes or line breaks, so the string literal needs no
  // escaping. A single matrix track of one second on key 42 starts with
  // "1,0,0.0,1.000000,20,0000002A,0," and is followed by 20 * 16 numbers.
  std::string text = "var animationData = \"";
  char number[64];
  std::snprintf(number, sizeof number, "%d,", static_cast<int>(tracks.size()));
  text += number;
  for (const Track& t : tracks) {
    // Type first, then the start time, which is fixed at zero because sampling begins at tick 0.
    std::snprintf(number, sizeof number, "%d,0.0,", t.type);
    text += number;
    AppendNumber(text, duration);
    std::snprintf(number, sizeof number, "%d,", samples);
    text += number;
    // The 0 after the key tells the script that no explicit times follow and that it must derive
    // them from duration and count.
    text += KeyName(t.target) + ",0,";
    if (t.type == 3) {
      for (long k : t.keys) text += KeyName(k) + ",";
    } else {
      for (float v : t.records) AppendNumber(text, v);
    }
  }
  // The list ends in a comma, so the script's split yields one empty last field, which it never
  // reads.
  text += "\";\n";
  return text;
}

}  // namespace zv_pdf
