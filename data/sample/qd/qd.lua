-- Main script of the sample data: the client runs it once the engine is up.
print("Quorvath sample data: main script loaded")
