import copy
import json
import os
import sys
import tempfile
ROOT = sys.argv[1] if len(sys.argv) > 1 else os.path.abspath(os.path.join(os.path.dirname(__file__), "../.."))
# Geometry of the cut fruit, written by gen.py and read by scene.py.
GEOMETRY = os.path.join(tempfile.gettempdir(), "fruitgen-geometry.json")
g = json.load(open(GEOMETRY))
ph = json.load(open(ROOT + "/assets/scenes/CutFruit.json")) if False else None
sf = json.load(open(ROOT + "/assets/scenes/SelectFlavor.json"))
canvas_sf = [o for o in sf["objects"] if o.get("name") == "Canvas"][0]
def part(name):
    return copy.deepcopy([c for c in canvas_sf["children"] if c.get("name") == name][0])
def retarget(o):
    s = json.dumps(o).replace('"SelectFlavorScene"', '"CutFruitScene"')
    return json.loads(s)
menu = retarget(part("MenuManager"))
home = retarget(part("ButtonHome"))
block = part("BlockAll")

def rt(pos=(0, 0), size=(0, 0), **kw):
    d = {"type": "RectTransform", "anchoredPosition": list(pos), "sizeDelta": list(size)}
    d.update(kw)
    return d
full = {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}

# The fruit, the board and the knife sit low enough that the knife, raised
# over the fruit before a cut, stays clear of the title (its top ~300 units
# under the canvas top, the title's bottom 240).
fruits = g["fruits"]
for fr in fruits:
    fr["components"][0]["anchoredPosition"] = [-1100, -220]

title = {"name": "TextTitle", "components": [
    rt((0, -170), (900, 140), anchorMin=[0.5, 1], anchorMax=[0.5, 1]),
    {"type": "Text", "text": "", "fontSize": 88, "color": "#7A1E3C", "alignment": "middleCenter", "wrap": True, "raycastTarget": False},
    {"type": "LocalizationText", "key": "cutfruit_title"}],
    "children": [{"name": "Face", "components": [rt((0, 7), (900, 140)),
        {"type": "Text", "text": "", "fontSize": 88, "color": "#E0487A", "alignment": "middleCenter", "wrap": True, "raycastTarget": False},
        {"type": "LocalizationText", "key": "cutfruit_title"}]}]}

knife = {"name": "KnifeHolder", "components": [full], "children": [
    {"name": "Knife", "components": [rt((400, -460), (200, 640), pivot=[0.5, 0]),
        {"type": "Image", "sprite": "knife_blade"}, {"type": "Knife"}],
     "children": [{"name": "GrabArea", "components": [
        rt((0, -50), (1000, 1500), anchorMin=[0.5, 0], anchorMax=[0.5, 0]),
        {"type": "Image", "color": "#00000000"}]}]}]}

juice = {"name": "JuiceSplash", "components": [rt((0, 0), (10, 10)),
    {"type": "ParticleSystem", "playOnAwake": False, "loop": False, "rate": 0, "duration": 1,
     "lifetime": [0.5, 0.9], "speed": [2.5, 5.5], "direction": 90, "spread": 150, "shapeRadius": 0.15,
     "gravity": [0, -16], "drag": 0.5, "size": [0.16, 0.34], "sizeOverLife": [1, 0.5],
     "rotation": [0, 360], "startColors": ["#FFFFFF"], "colorOverLife": ["#FFFFFFFF", "#FFFFFFFF", "#FFFFFF00"],
     "sprite": "fruit_juice_drop", "sortingLayer": "UI", "sortingOrder": 1}]}

tut = {"template": "TutorialHand", "components": [{"type": "Tutorial",
    "animTutorial": "Canvas/TutorialHolder/Hand", "animTutorialHolder": "Canvas/TutorialHolder",
    "tutStartPos": ["Canvas/TutorialStart"], "tutEndPos": ["Canvas/TutorialEnd"]}]}

canvas = {"name": "Canvas", "components": [{"type": "RectTransform"},
    {"type": "Canvas", "referenceResolution": [1080, 1920], "matchWidthOrHeight": 0.5}],
    "children": [
        title,
        {"name": "Board", "components": [rt((0, -530), (1000, 360)), {"type": "Image", "sprite": "board_cutting", "raycastTarget": False}]},
        {"name": "FruitCutPosition", "components": [rt((0, -220))]},
        {"name": "FruitHidePosition", "components": [rt((1100, -220))]},
        {"name": "Fruits", "components": [full], "children": fruits},
        knife,
        juice,
        {"name": "TutorialStart", "components": [rt((30, 40))]},
        {"name": "TutorialEnd", "components": [rt((30, -360))]},
        tut,
        home,
        menu,
        block,
        {"template": "PopUpPause"}]}

scene = {"objects": [
    {"name": "Main Camera", "position": [0, 0, -10], "components": [
        {"type": "Camera", "backgroundColor": "#FFE7C2"},
        {"type": "CutFruitScene",
         "Fruits": ["Canvas/Fruits/" + f["name"] for f in fruits],
         "knife": "Canvas/KnifeHolder/Knife",
         "fruitCutPosition": "Canvas/FruitCutPosition",
         "fruitHidePosition": "Canvas/FruitHidePosition",
         "psJuice": "Canvas/JuiceSplash",
         "juiceColors": g["juice"],
         "PopupAreYouSure": "Canvas/MenuManager/PopUps/PopUpAreYouSure"},
        {"type": "PauseOnResume", "dialog": "Canvas/PopUpPause"}]},
    {"name": "Constant", "components": [{"type": "Constant"}]},
    {"template": "LevelTransition"},
    {"name": "Background", "components": [{"type": "SpriteRenderer", "sprite": "board_kitchen_bg", "height": 10, "sortingOrder": -100}]},
    canvas]}
with open(ROOT + "/assets/scenes/CutFruit.json", "w") as fh:
    json.dump(scene, fh, indent=1)
    fh.write("\n")
