// The pages arrive with their own files.
