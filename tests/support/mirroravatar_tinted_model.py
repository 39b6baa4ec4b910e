# The textured avatar model of the mirror tests (mirroravatar_model.py)
# with a red colour factor on its material: glTF multiplies the texture by
# it, so the front stays red, the green strip and the blue back turn black.
import os

exec(open(os.path.join(os.path.dirname(spec_path), "mirroravatar_model.py")).read())
g["materials"][0]["pbrMetallicRoughness"]["baseColorFactor"] = [1.0, 0.0, 0.0, 1.0]
